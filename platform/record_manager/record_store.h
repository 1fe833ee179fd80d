// One record-manager file on disk: an SQLite database in rollback-journal
// mode, so that a closed file is complete on its own and can be copied as a
// plain file.
//
// Tables: mox4_file (record length, page size, file flags), mox4_segment
// (the key segments in order), mox4_record (id, the record's bytes, and per
// key k a column kk with the key's order-preserving value, indexed; unique
// unless the key allows duplicates). The id is the record's 4-byte position.
//
// Every function tries once: when another process holds the file locked it
// sets busy, changes nothing and answers 0, and the caller tries again
// later. Otherwise it answers 0 or the record manager's status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/record_manager/file_definition.h"

struct RecordStore;

int CreateRecordStore(const std::string& hostPath, const FileDefinition& d, bool& busy);

// readOnly: never writes. fastWrites: commits without waiting for the disk.
int OpenRecordStore(const std::string& hostPath, bool readOnly, bool fastWrites,
                    RecordStore** out, bool& busy);
void CloseRecordStore(RecordStore* store);
const FileDefinition& StoreDefinition(const RecordStore* store);

struct StoredRecord {
  int64_t lId = 0;
  std::string sData;
  std::string sEncodedKey;  // the key of reference's order-preserving value
};

// The first record (lowest id) whose key equals the encoded value: 4 when none.
int FindEqualRecord(RecordStore* store, int key, const std::string& encoded,
                    StoredRecord& out, bool& busy);
// The first record in key order: 9 when the file is empty.
int FindFirstRecord(RecordStore* store, int key, StoredRecord& out, bool& busy);
// The record after (encoded, id) in key order: 9 at the end.
int FindNextRecord(RecordStore* store, int key, const std::string& encoded, int64_t afterId,
                   StoredRecord& out, bool& busy);
// The record with the id, its key of reference encoded: 43 when none.
int FindRecordById(RecordStore* store, int key, int64_t id, StoredRecord& out, bool& busy);
// Adds a record of exactly the record length: 5 on a duplicate unique key.
int InsertStoredRecord(RecordStore* store, const std::string& data, int key, StoredRecord& out,
                       bool& busy);
// Number of records and of distinct values per key.
int CountStoredRecords(RecordStore* store, uint32_t& records, std::vector<uint32_t>& distinct,
                       bool& busy);
