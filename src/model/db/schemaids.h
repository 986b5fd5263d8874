#pragma once
// Identifiers of the schema rowsets the program asks data sources for: the OLE DB
// GUIDs that documents, providers and servers all know them by.

#include <QString>

inline const QString kSchemaCatalogs = QStringLiteral("{C8B52211-5CF3-11CE-ADE5-00AA0044773D}");
inline const QString kSchemaColumns = QStringLiteral("{C8B52214-5CF3-11CE-ADE5-00AA0044773D}");
inline const QString kSchemaCubes = QStringLiteral("{C8B522D8-5CF3-11CE-ADE5-00AA0044773D}");
inline const QString kSchemaDimensions = QStringLiteral("{C8B522D9-5CF3-11CE-ADE5-00AA0044773D}");
inline const QString kSchemaHierarchies = QStringLiteral("{C8B522DA-5CF3-11CE-ADE5-00AA0044773D}");
inline const QString kSchemaLevels = QStringLiteral("{C8B522DB-5CF3-11CE-ADE5-00AA0044773D}");
inline const QString kSchemaMeasures = QStringLiteral("{C8B522DC-5CF3-11CE-ADE5-00AA0044773D}");
inline const QString kSchemaMembers = QStringLiteral("{C8B522DE-5CF3-11CE-ADE5-00AA0044773D}");
inline const QString kSchemaKpis = QStringLiteral("{2AE44109-ED3D-4842-B16F-B694D1CB0E3F}");
