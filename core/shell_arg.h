#pragma once
#include <QString>

// Quotes one argument for the shell when it holds anything beyond plain path
// characters, so that no path or name can change what a command does.
inline QString shellArg(const QString& arg) {
    bool plain = !arg.isEmpty();
    for (QChar c : arg) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '/' && c != '.' && c != '_' &&
            c != '-' && c != ':' && c != '+') {
            plain = false;
            break;
        }
    }
    if (plain) return arg;
    QString quoted = arg;
    quoted.replace("'", "'\\''");
    return "'" + quoted + "'";
}
