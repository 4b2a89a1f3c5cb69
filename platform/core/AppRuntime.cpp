/*
 * Keeps the name-to-class map that IMPLEMENT_DYNCREATE fills during static initialization, looks
 * classes up by name in it, and answers kind tests by walking the base-class chain.
 */
#include "platform/core/AppRuntime.h"

#include <cstring>
#include <map>
#include <string>

// CObject is the root of every chain, so its base pointer is null. It has no creator, so
// CreateObject on it yields nullptr.
const CRuntimeClass CObject::classCObject{"CObject", nullptr, nullptr};

namespace {
// The map is a function-local static, so it is built on first use even when a registrar in another
// translation unit runs first.
std::map<std::string, const CRuntimeClass*>& Registry()
{
    static std::map<std::string, const CRuntimeClass*> r;
    return r;
}
} // namespace

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pBaseClass)
            return TRUE;
    return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* lpszClassName)
{
    // A null name is looked up as an empty string.
    auto it = Registry().find(lpszClassName ? lpszClassName : "");
    return it == Registry().end() ? nullptr : it->second;
}

CRuntimeClassRegistrar::CRuntimeClassRegistrar(const CRuntimeClass* pClass)
{
    Registry()[pClass->m_lpszClassName] = pClass;
}
