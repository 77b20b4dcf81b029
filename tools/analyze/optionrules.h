#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace analyze {

// What one option asks of the others on the command line, by their long
// names without the dashes.
struct OptionRule
{
    QString mOption;
    QStringList mNeedsOneOf; // empty: it goes alone too
    QStringList mExcludes; // never together with it, in either order
};

// The tool's options that need or exclude others: every refusal of a
// combination is decided here, so a new option is one more row.
const QList<OptionRule>& optionRules();

// The first rule that the options set break, as one line for the user;
// empty when they break none.
QString brokenRule(const QCommandLineParser& parser, const QList<OptionRule>& rules);

} // namespace analyze
