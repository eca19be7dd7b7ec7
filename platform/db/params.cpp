/*
 * Owns a list of parameters and finds them by a linear scan that ignores letter case. Both add and
 * paramByName go through findParam, so a name maps to at most one entry as long as the names stay
 * unchanged.
 */
#include "platform/db/params.h"

#include "platform/core/exception.h"

namespace platform::db {

Param *Params::add(const QString &name, FieldType type, ParamDirection direction)
{
    // Reusing the entry keeps pointers handed out earlier valid: adding "ID" after "id" returns
    // the first object.
    if (Param *existing = findParam(name)) {
        existing->setDataType(type);
        existing->setDirection(direction);
        return existing;
    }
    m_items.push_back(std::make_unique<Param>(name, type, direction));
    return m_items.back().get();
}

void Params::remove(const QString &name)
{
    // Destroys the Param, so pointers to it dangle from here; an absent name changes nothing.
    std::erase_if(m_items, [&name](const std::unique_ptr<Param> &param) {
        return param->name().compare(name, Qt::CaseInsensitive) == 0;
    });
}

Param *Params::findParam(const QString &name) const
{
    for (const auto &param : m_items) {
        if (param->name().compare(name, Qt::CaseInsensitive) == 0)
            return param.get();
    }
    return nullptr;
}

Param *Params::paramByName(const QString &name) const
{
    if (Param *param = findParam(name))
        return param;
    throw platform::core::Exception(QStringLiteral("Parámetro '%1' no encontrado").arg(name));
}

platform::remote::ParamList Params::toList() const
{
    platform::remote::ParamList list;
    list.reserve(qsizetype(m_items.size()));
    for (const auto &param : m_items)
        list.append(param->toRemote());
    return list;
}

} // namespace platform::db
