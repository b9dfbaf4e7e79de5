#pragma once
// The reference counting every interface of this layer shares: made with one reference,
// deleted with the last. No interface answers QueryInterface.
#include <dinput.h>

template <class Interface> class Counted : public Interface {
public:
    virtual ~Counted() {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override
    {
        ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    ULONG references = 1;
};
