#pragma once

#include <QString>

namespace arvel {

// What a command from outside the window needs of it. The station list
// stays the window's, and so does knowing whether the user is in the middle
// of something there.
class RemoteWindow {
public:
    virtual ~RemoteWindow() = default;

    // Plays the highlighted row, as Enter does.
    virtual void playHighlighted() = 0;
    // Moves the highlight one row down (+1) or up (-1), as the arrow keys
    // do; false when it stays where it is (at that end of the list).
    virtual bool stepHighlight(int rows) = 0;
    // Whether the highlighted row is the open section's chosen station.
    virtual bool highlightIsChosen() const = 0;
    // The open section's caption.
    virtual QString sectionName() const = 0;
    // A question, popup, menu or dialog is open (or the exit is under way):
    // what it acts on must not move under it.
    virtual bool busy() const = 0;
    // Shows the window from the notification area, or raises it. While a
    // question or dialog is open, that comes to the front instead, and an
    // open popup is left as it is.
    virtual void raiseWindow() = 0;
    // Plays a stream address or a playlist file from outside the catalogue.
    virtual void openAddress(const QString &address) = 0;
};

} // namespace arvel
