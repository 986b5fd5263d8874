// A data-layer failure passed on without the connection's secrets, masked where the
// connection's steps raise it.
#pragma once

#include "model/db/connectionstring.h"
#include "model/db/dberror.h"

// Runs `step`; a failure's text is passed on without the connection's passwords, which
// drivers quote back (a host name "admin:Secret@host" they cannot resolve).
template <typename Step>
auto WithSecretsMasked(const ConnectionString& connection, Step step)
{
    try {
        return step();
    } catch (const DbError& error) {
        throw DbError(MaskSecrets(error.Source(), connection), MaskSecrets(error.Description(), connection),
                      error.Code());
    }
}
