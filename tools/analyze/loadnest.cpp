#include "loadnest.h"

#include "domain/blackboard.h"
#include "domain/nest.h"
#include "domain/nestreader.h"
#include "json/parser.h"

#include <QFile>

#include <exception>

namespace analyze {

LoadResult loadNest(const QString& path, domain::Nest& nest, QString* error)
{
    nest.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return LoadResult::CannotOpen;
    }
    try {
        domain::Blackboard analysis;
        domain::NestReader reader(&analysis);
        reader.setNest(&nest);
        json::Parser parser;
        // As in the viewer, text that is not a well-formed log still yields
        // whatever was read up to where the parse ended.
        parser.parse(&file, &reader);
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return LoadResult::Failed;
    }
    return LoadResult::Loaded;
}

} // namespace analyze
