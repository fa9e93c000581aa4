#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

// One loaded drop item: a URL, URL bytes, a URL text, or nothing usable.
using DroppedItem = std::variant<std::monostate, QUrl, QByteArray, QString>;

// One item of a drop on the window. The window makes one per dropped entry;
// the model asks whether it carries a file URL and loads it.
class DroppedItemProvider {
public:
    using Completion = std::function<void(const DroppedItem &item, const std::optional<QString> &error)>;

    virtual ~DroppedItemProvider() = default;
    // Whether the item can be loaded as a file URL.
    virtual bool hasFileURL() const = 0;
    // Loads the item and calls `done` once, on any thread, with the item or
    // the text of the error that stopped it.
    virtual void loadFileURL(Completion done) = 0;
};

// A provider for a URL the drop already carries (what QMimeData gives).
class UrlDropProvider final : public DroppedItemProvider {
public:
    explicit UrlDropProvider(QUrl url) : m_url(std::move(url)) {}
    bool hasFileURL() const override { return m_url.isLocalFile(); }
    void loadFileURL(Completion done) override { done(m_url, std::nullopt); }

private:
    QUrl m_url;
};

using DroppedItemProviders = QList<std::shared_ptr<DroppedItemProvider>>;
