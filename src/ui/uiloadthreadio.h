#pragma once

#include "collections/managedlist.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "domain/traces.h"

#include <QUrl>

namespace ui {

// One load request and the nest its load builds.
class LoadIo
{
public:
    LoadIo() = default;
    LoadIo(const LoadIo&) = delete;
    LoadIo& operator=(const LoadIo&) = delete;

    // Back to a fresh request: no URL, empty nest (its branches stay for reuse).
    void reset();

    QUrl mUrl;
    domain::Nest mNest;
    domain::LoadReport mReport; // of the load that filled mNest
    domain::Traces mTraces; // of mNest's log, until taken with it
    qint64 mSerial = 0; // the loader's count of requests when this one came
};

// The pending and done lists of the loader. Records move between them by
// relinking and are freed only with the list that holds them.
class LoadIoList : public ManagedList<LoadIo*>
{
public:
    class Factory : public ManagedFactory<LoadIo*>
    {
    public:
        Factory()
            : ManagedFactory<LoadIo*>(false)
        {
        }
        LoadIo* nullValue() override { return nullptr; }
        LoadIo* create() override;
        void destroy(LoadIo* item) override;
        void reset(LoadIo* item) override;
        // Records are never copied; doing so is a programming error.
        void copy(LoadIo* dst, LoadIo* src) override;

        // Records made so far by every list of the process; lets tests see
        // that records are recycled rather than made anew.
        static int createdCount();
    };

    // The one factory shared by every request list.
    static Factory& factory();

    LoadIoList();
};

} // namespace ui
