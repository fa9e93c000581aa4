#pragma once

#include <QString>

// The settings of one open panel the model asks the window to show.
struct OpenPanelRequest {
    bool allowsMultipleSelection = false;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool canCreateDirectories = false;
    QString prompt;   // the accept button's text
    QString message;  // the line above the file list; may be empty

    bool operator==(const OpenPanelRequest &) const = default;
};
