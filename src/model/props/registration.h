#pragma once

// Runs once at start-up: fixes the folders, loads the options, prepares the HTML work
// folder, registers the built-in groups, lists, types and templates, loads plug-ins.
void RegisterTypesAndPlugIns();
// Deletes every file (not sub-folder) of the HTML work folder, creating it if missing.
void PrepareHtmlDir();
