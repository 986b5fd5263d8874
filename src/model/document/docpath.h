#pragma once
// Where a document named on the command line, in a dialog or by a data source lies.

#include <QString>
#include <QStringList>

// A path holding "/" is used as given (relative to the working folder); a bare file
// name lies in the program folder; an empty path is the current document. The result
// is absolute.
QString ResolveDocumentPath(const QString& path);
// The file a document path names for reading: as ResolveDocumentPath, but a bare name
// that the program folder lacks and the working folder holds is the working folder's.
// `tried` receives each place looked in.
QString FindDocument(const QString& path, QStringList* tried);
// `path` for an error text: the one place looked in, or the name with every place.
QString DocumentPlaces(const QString& path, const QStringList& tried);
// Folder of the current document with a trailing "/", or empty without a document.
QString DocumentFolder();

// A data file named by a data source: relative paths are tried in `first` (when
// given), then the working folder, then the document's folder. Returns the first that
// is a file, else an empty text; `tried` receives every absolute path looked at.
QString FindDataFile(const QString& path, QStringList* tried, const QString& first = QString());
// " (looked in a, b)" for an error text.
QString LookedIn(const QStringList& tried);
