#pragma once

// A factory for plain int elements that records every call, so tests can see
// exactly which elements a collection creates, resets and destroys.

#include "collections/managedlist.h"

#include <QList>
#include <QString>
#include <exception>

struct Counted
{
    int id = 0; // fixed at creation, identifies the element
    int value = 0; // payload; reset sets it to 0
};

class CountingFactory : public ManagedFactory<Counted*>
{
public:
    explicit CountingFactory(bool sort = false)
        : ManagedFactory<Counted*>(sort)
    {
    }

    Counted* nullValue() override { return nullptr; }
    Counted* create() override
    {
        if (mFailCreateAt >= 0 && mCreated == mFailCreateAt) {
            ++mCreated;
            throw std::exception();
        }
        auto* c = new Counted;
        c->id = ++mCreated;
        c->value = -1; // a fresh element must be reset before it is handed out
        mLog << QStringLiteral("create %1").arg(c->id);
        return c;
    }
    void destroy(Counted* c) override
    {
        if (!c)
            return;
        mLog << QStringLiteral("destroy %1").arg(c->id);
        mDestroyed << c->id;
        delete c;
    }
    void reset(Counted* c) override
    {
        if (!c)
            return;
        mLog << QStringLiteral("reset %1").arg(c->id);
        c->value = 0;
    }
    void copy(Counted* dst, Counted* src) override
    {
        if (dst && src)
            dst->value = src->value;
    }

    int mCreated = 0;
    int mFailCreateAt = -1; // the create() call (counted from 0) that throws
    QList<int> mDestroyed;
    QStringList mLog;
};
