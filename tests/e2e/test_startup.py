"""The built program starts and shows its main window."""

import unittest

import arvel_e2e as e2e


class StartupTest(e2e.ArvelTestCase):
    def test_main_window_appears_with_the_program_caption(self):
        app, window = self.start_arvel()
        self.assertTrue(app.running())
        self.assertTrue(window.name().startswith(e2e.WINDOW_NAME), window.name())
        self.assertTrue(window.is_viewable())


if __name__ == "__main__":
    unittest.main()
