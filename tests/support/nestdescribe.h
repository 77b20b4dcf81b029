/*
 * Flattens a nest, or a reader's sequence, into one string that depends on order as well as
 * content. describe() walks slots by index and passes rectangle values through exactNumber();
 * sequenceOf() separately joins the reader's numbers with spaces.
 */
#pragma once

// Text forms of what the nest reader made, so tests compare whole results.

#include "domain/branch.h"
#include "domain/nest.h"
#include "domain/nestreader.h"

#include <QRectF>
#include <QString>
#include <QStringList>

inline QString exactNumber(double v)
{
    // Seventeen significant digits tell any two different finite doubles apart, so 0.1 reads
    // 0.10000000000000001.
    return QString::number(v, 'g', 17);
}

// "key/gesture/left,top,width,height/steps*count,..." per slot, " | " between;
// an empty slot is "null".
inline QString describe(const domain::Nest& nest)
{
    QStringList parts;
    for (int i = 0; i < nest.count(); ++i) {
        const domain::Branch* b = nest.branch(i);
        // An empty slot still adds an entry, so later branches keep their positions.
        if (!b) {
            parts << "null";
            continue;
        }
        QStringList patterns;
        for (int p = 0; p < b->patternCount(); ++p) {
            QStringList steps;
            for (const int step : b->pattern(p)->steps())
                steps << QString::number(step);
            // Steps 1, 2, 1 with count 3 give "1-2-1*3".
            patterns << steps.join('-') + '*' + QString::number(b->countAt(p));
        }
        const QRectF& r = b->mRect;
        parts << QString("%1/%2/%3,%4,%5,%6/%7")
                     .arg(b->mKey)
                     .arg(b->mGesture)
                     .arg(exactNumber(r.x()), exactNumber(r.y()), exactNumber(r.width()),
                         exactNumber(r.height()))
                     .arg(patterns.join(','));
    }
    return parts.join(" | ");
}

inline QString sequenceOf(const domain::NestReader& reader)
{
    QStringList entries;
    for (int i = 0; i < reader.sequence().count(); ++i)
        entries << QString::number(reader.sequence()[i]);
    return entries.join(' ');
}
