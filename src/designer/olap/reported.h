#pragma once
// Runs a user's command on the OLAP model so that a provider failure ends as a box
// (a log line in batch mode), never as an exception through the event loop.

#include <exception>

#include "model/app/bautils.h"
#include "model/db/dberror.h"

template <class Fn>
void RunReported(Fn&& fn)
{
    try {
        fn();
    } catch (const DbError& error) {
        BAError(error.Info(), __FILE__, __LINE__);
    } catch (const std::exception& error) {
        BAError(BAErrorInfo{QStringLiteral("Zorvek18"), QString::fromLocal8Bit(error.what())},
                __FILE__, __LINE__);
    }
}
