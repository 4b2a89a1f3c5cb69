// Run-time classes: create an object by class (views by page kind, panels) and ask what class
// an object is (IsKindOf), for classes that declare themselves with the macros below.
#pragma once
#include "platform/core/WinTypes.h"

class CObject;

// There is one static record per class, and records are compared by address, never by name.
struct CRuntimeClass {
    const char* m_lpszClassName;
    CObject* (*m_pfnCreateObject)();
    // The chain is followed through this pointer and ends at CObject's null.
    const CRuntimeClass* m_pBaseClass;

    // nullptr for a class that cannot be created dynamically
    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
    // Follows the chain starting with this class itself, so a class counts as derived from itself.
    // A null argument never matches.
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    // a class registered with IMPLEMENT_DYNCREATE, by name
    static const CRuntimeClass* FromName(const char* lpszClassName);
};

// registers a creatable class under its name
struct CRuntimeClassRegistrar {
    // Storing under an existing name replaces the earlier class.
    explicit CRuntimeClassRegistrar(const CRuntimeClass* pClass);
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const { return &classCObject; }
    // The answer is taken from the object's dynamic class, so a class that lacks DECLARE_DYNAMIC
    // reports the nearest declaring base.
    BOOL IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }
    static const CRuntimeClass classCObject;
};

// Pastes the name, so RUNTIME_CLASS(CView) becomes &CView::classCView.
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// The base must be CObject or derive from it, because GetRuntimeClass is marked override. Members
// that follow the macro are public.
#define DECLARE_DYNAMIC(class_name)                                                                                    \
public:                                                                                                                \
    static const CRuntimeClass class##class_name;                                                                      \
    const CRuntimeClass* GetRuntimeClass() const override { return &class##class_name; }

#define DECLARE_DYNCREATE(class_name)                                                                                  \
    DECLARE_DYNAMIC(class_name)                                                                                        \
    static CObject* CreateObject();

// Gives no creator and registers nothing, so FromName does not find such a class and CreateObject
// returns nullptr.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                                 \
    const CRuntimeClass class_name::class##class_name {                                                                \
#class_name, nullptr, RUNTIME_CLASS(base_class_name)                                                           \
    };

// Needs a default constructor. The registrar is a namespace-scope static, so the class is in the
// map once static initialization of its translation unit has run. A lookup from another unit's
// static initializer may run before that.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                                               \
    CObject* class_name::CreateObject() { return new class_name; }                                                     \
    const CRuntimeClass class_name::class##class_name {                                                                \
#class_name, class_name::CreateObject, RUNTIME_CLASS(base_class_name)                                          \
    };                                                                                                                 \
    static const CRuntimeClassRegistrar s_registrar##class_name(RUNTIME_CLASS(class_name));
