"""What a terminal asks of the program: --help and --version print and end,
with no window and no display needed."""

import subprocess
import unittest

import arvel_e2e as e2e


class CommandLineTest(e2e.ArvelTestCase):
    def run_program(self, *arguments, lang):
        app = e2e.Arvel().prepare()
        self.addCleanup(app.cleanup)
        environment = {"PATH": "/usr/bin:/bin", "LANG": lang, "HOME": app.folder}
        return subprocess.run([app.path("Arvel"), *arguments], env=environment,
                              capture_output=True, text=True, timeout=20)

    def test_help_and_version_answer_without_a_display(self):
        cases = [
            (["--help"], "ru_RU.UTF-8", "Использование: arvel"),
            (["-h"], "C.UTF-8", "Usage: arvel"),
            (["--version"], "C.UTF-8", "arvel "),
        ]
        for arguments, lang, says in cases:
            with self.subTest(arguments=arguments, lang=lang):
                done = self.run_program(*arguments, lang=lang)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertTrue(done.stdout.startswith(says), done.stdout)
                self.assertEqual(done.stderr, "")
        self.assertRegex(self.run_program("--version", lang="C.UTF-8").stdout,
                         r"^arvel \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    unittest.main()
