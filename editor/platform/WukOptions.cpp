/*
 * Reads and writes options in a registry store, under the key KeyOf(section) and the option's
 * name, turning missing or mistyped values into defaults.
 */
#include "platform/WukOptions.h"

#include "platform/RegistryStore.h"

TWukOptions::TWukOptions(TRegistryStore* store) : FStore(store) {}

TRegistryStore& TWukOptions::Store()
{
    // A null store means the program's Registry(), looked up on every call, so a later
    // SetRegistryFile takes effect.
    return FStore ? *FStore : Registry();
}

void TWukOptions::WriteBool(const std::string& name, const std::string& section, bool value)
{
    // The store's result is dropped, so a failed write is not reported to the caller.
    Store().WriteBool(KeyOf(section), name, value);
}

void TWukOptions::WriteInteger(const std::string& name, const std::string& section, int32_t value)
{
    Store().WriteInteger(KeyOf(section), name, value);
}

void TWukOptions::WriteString(const std::string& name, const std::string& section,
                              const std::string& value)
{
    Store().WriteString(KeyOf(section), name, value);
}

bool TWukOptions::ReadBoolDef(const std::string& name, const std::string& section, bool def)
{
    // Booleans are stored as numbers on the platform, so a number reads as a boolean too.
    const auto v = Store().ReadValue(KeyOf(section), name);
    // Integer and Bool values share Number, so either kind reads as a boolean; for example, an
    // Integer 5 gives true. Only a string falls back to def.
    if (!v || v->Type == TRegValueType::String)
        return def;
    return v->Number != 0;
}

bool TWukOptions::ReadBool(const std::string& name, const std::string& section)
{
    return ReadBoolDef(name, section, false);
}

int32_t TWukOptions::ReadIntegerDef(const std::string& name, const std::string& section,
                                    int32_t def)
{
    const auto v = Store().ReadValue(KeyOf(section), name);
    // A Bool value reads here as 0 or 1; only a string or a missing value gives def.
    if (!v || v->Type == TRegValueType::String)
        return def;
    return v->Number;
}

int32_t TWukOptions::ReadInteger(const std::string& name, const std::string& section)
{
    return ReadIntegerDef(name, section, 0);
}

std::string TWukOptions::ReadStringDef(const std::string& name, const std::string& section,
                                       const std::string& def)
{
    const auto v = Store().ReadValue(KeyOf(section), name);
    // A missing value gives the empty string, not def; def comes back only for a value of another
    // type.
    if (!v)
        return {};
    if (v->Type != TRegValueType::String)
        return def;
    return v->Text;
}

std::string TWukOptions::ReadString(const std::string& name, const std::string& section)
{
    return ReadStringDef(name, section, {});
}
