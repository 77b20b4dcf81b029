/*
 * Decides whether the options on a command line may stand together. The rules are rows of a table,
 * and brokenRule() walks them in order, skipping those whose option is not set, and words the
 * first conflict it meets. The parser must have parsed its arguments before it is asked.
 */
#include "optionrules.h"

#include <QCommandLineParser>

namespace analyze {

const QList<OptionRule>& optionRules()
{
    // An excluded pair stands in one row alone: "text" names "compact", while "compact" does not
    // name "text". Row order also decides which message wins when several rules are broken.
    static const QList<OptionRule> rules{
        {"text", {}, {"compact", "png", "summary", "routines", "patterns"}},
        {"compact", {}, {"png", "summary", "routines", "patterns"}},
        {"png", {}, {"summary", "routines", "patterns"}},
        {"summary", {}, {"routines", "patterns"}},
        {"routines", {}, {"patterns"}},
        {"convert", {}, {"text", "compact", "png", "summary", "routines", "patterns"}},
        {"size", {"png"}, {}},
        {"by-rank", {"png"}, {}},
        {"labels", {"png"}, {}},
        {"top", {"routines", "patterns"}, {}},
        {"csv", {"routines", "patterns"}, {"json"}},
        {"json", {"routines"}, {}},
        {"min-keys", {"routines"}, {}},
        {"min-seen", {"routines", "patterns", "png"}, {}},
    };
    return rules;
}

namespace {

QString dashed(const QString& name)
{
    return QStringLiteral("--") + name;
}

} // namespace

QString brokenRule(const QCommandLineParser& parser, const QList<OptionRule>& rules)
{
    for (const OptionRule& rule : rules) {
        if (!parser.isSet(rule.mOption))
            continue;
        for (const QString& other : rule.mExcludes) {
            if (parser.isSet(other))
                return QStringLiteral("%1 and %2 cannot go together.")
                    .arg(dashed(rule.mOption), dashed(other));
        }
        if (rule.mNeedsOneOf.isEmpty())
            continue;
        // One needed option is enough, but all names are gathered for the message: --top alone
        // gives "--top goes with --routines or --patterns."
        bool met = false;
        QStringList names;
        for (const QString& needed : rule.mNeedsOneOf) {
            met = met || parser.isSet(needed);
            names += dashed(needed);
        }
        if (!met)
            return QStringLiteral("%1 goes with %2.")
                .arg(dashed(rule.mOption), names.join(QStringLiteral(" or ")));
    }
    return QString();
}

} // namespace analyze
