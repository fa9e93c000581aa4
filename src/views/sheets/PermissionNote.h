#pragma once

#include <QWidget>

class ConverterViewModel;

// Why installs and conversions may meet the system's permission prompts,
// with the two privacy settings pages.
class PermissionNote : public QWidget {
    Q_OBJECT
public:
    explicit PermissionNote(ConverterViewModel *model, QWidget *parent = nullptr);

    // The system's addresses of the Automation and the Files and Folders
    // privacy pages.
    static QString automationSettingsAddress();
    static QString filesSettingsAddress();
};
