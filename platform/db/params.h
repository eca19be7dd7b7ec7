#pragma once

#include "platform/core/export.h"

#include "platform/db/param.h"
#include "platform/remote/packet.h"

#include <QString>

#include <memory>
#include <vector>

namespace platform::db {

// The parameters of a statement, in declaration order. Names compare
// without regard to letter case. The Param objects stay where they are
// until removed, so a pointer to one can be kept.
class VANDRA_EXPORT Params final
{
public:
    Params() = default;
    Params(const Params &) = delete;
    Params &operator=(const Params &) = delete;

    // Adds a parameter; an existing one of the same name is returned instead
    // (its type and direction then become the given ones).
    Param *add(const QString &name, FieldType type = FieldType::Unknown,
               ParamDirection direction = ParamDirection::Input);
    void remove(const QString &name);
    void clear() { m_items.clear(); }

    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    Param *at(int index) const { return m_items.at(size_t(index)).get(); }

    // nullptr when absent.
    Param *findParam(const QString &name) const;
    // Raises platform::core::Exception "Parámetro 'X' no encontrado" when absent.
    Param *paramByName(const QString &name) const;

    // The parameters as they travel to a provider.
    platform::remote::ParamList toList() const;

private:
    std::vector<std::unique_ptr<Param>> m_items;
};

} // namespace platform::db
