#pragma once

#include "core/catalog/ResourceLocations.h"

#include <QString>
#include <optional>

// A folder opened as a resource bundle: its resources are either directly in
// the folder or, for the nested layout, in Contents/Resources.
class ResourceBundle {
public:
    // None when `folder` is not an existing folder.
    static std::optional<ResourceBundle> open(const QString &folder);

    // The module's resource bundle "Velmora_Velmora.bundle" of the running
    // program, located once for the whole process; none when not found.
    static const std::optional<ResourceBundle> &module();
    // The same search over the given locations, done afresh.
    static std::optional<ResourceBundle> locate(const ResourceLocations &locations);

    const QString &folder() const { return m_folder; }
    // The existing file `name.extension` among the bundle's resources, or none.
    std::optional<QString> url(const QString &name, const QString &extension) const;

private:
    explicit ResourceBundle(QString folder) : m_folder(std::move(folder)) {}

    QString m_folder;
};
