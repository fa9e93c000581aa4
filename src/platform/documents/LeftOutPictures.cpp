#include "platform/documents/LeftOutPictures.h"

#include <QHashFunctions>
#include <QObject>
#include <QVariant>

namespace {

constexpr const char *property = "velmoraLeftOutPictures";

// The record lives in a child of the document, found through a property
// that holds its address, so that noting a picture copies no list.
class Holder final : public QObject {
public:
    using QObject::QObject;
    LeftOutPictures pictures;
};

Holder *holderOf(const QTextDocument &document)
{
    return static_cast<Holder *>(document.property(property).value<QObject *>());
}

} // namespace

void LeftOutPictures::add(QTextDocument &document, const QString &name)
{
    Holder *holder = holderOf(document);
    if (!holder) {
        holder = new Holder(&document);
        document.setProperty(property, QVariant::fromValue<QObject *>(holder));
    }
    holder->pictures.add(name);
}

LeftOutPictures LeftOutPictures::of(const QTextDocument &document)
{
    const Holder *holder = holderOf(document);
    return holder ? holder->pictures : LeftOutPictures();
}

void LeftOutPictures::add(const QString &name)
{
    if (!name.isEmpty()) {
        // Seeded per run, so that no document can pick names that collide.
        const size_t hash = qHash(name, QHashSeed::globalSeed());
        if (m_met.contains(hash))
            return;
        if (m_met.size() < namesRemembered)
            m_met.insert(hash);
    }
    ++m_count;
    if (m_names.size() < namesKept && !m_names.contains(name))
        m_names.append(name);
}
