#pragma once

#include <QMainWindow>

class AppActions;
class CategorySidebar;
class ConversionBrowser;
class ConversionInspector;
class ConverterViewModel;
class DropOverlay;
class FileDropTarget;
class QScrollArea;
class RefreshScheduler;
class SheetRouter;

// The application's one main window: sidebar, browser and inspector side by
// side, a drop target for files and folders over all of it, and the sheet
// router. It redraws from the model once per turn of the event loop after
// any number of model changes.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(ConverterViewModel *model, QWidget *parent = nullptr);

    AppActions *actions() const { return m_actions; }
    SheetRouter *router() const { return m_router; }
    CategorySidebar *sidebar() const { return m_sidebar; }
    ConversionBrowser *browser() const { return m_browser; }
    ConversionInspector *inspector() const { return m_inspector; }
    DropOverlay *dropOverlay() const { return m_overlay; }
    FileDropTarget *dropTarget() const { return m_drop; }

    // Runs a pending refresh at once (before a grab, for instance).
    void flushRefresh();

signals:
    // One refresh has read the model into every pane.
    void refreshed();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void updateDropHover();
    // Opens within the screen's available geometry, at the designed size
    // where there is room.
    void fitToScreen();
    void fitPanes();

    ConverterViewModel *m_model;
    AppActions *m_actions;
    RefreshScheduler *m_scheduler;
    CategorySidebar *m_sidebar;
    ConversionBrowser *m_browser;
    ConversionInspector *m_inspector;
    DropOverlay *m_overlay;
    FileDropTarget *m_drop;
    SheetRouter *m_router;
    QScrollArea *m_frame = nullptr;
    bool m_fitted = false;
};
