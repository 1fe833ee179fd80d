// What mox4db does with a record-manager file, through the record manager.
#pragma once

#include <string>
#include <vector>

#include "platform/record_manager/file_definition.h"

// Creates the file (replacing one of the same name) and inserts the records.
bool CreateRecordFileFromDefinition(const std::string& path, const FileDefinition& d,
                                    std::string& errorOut);

// Appends records of the file's record length.
bool InsertRecords(const std::string& path, const std::vector<std::string>& records,
                   std::string& errorOut);

// The file's definition and its records in the order of key 0.
bool ReadRecordFile(const std::string& path, FileDefinition& d, std::vector<std::string>& records,
                    std::string& errorOut);
