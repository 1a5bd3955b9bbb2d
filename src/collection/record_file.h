#pragma once
// A file of fixed-size records, the typed record file of the collection: every read or write of one
// record is one positioned I/O (pread/pwrite), so nested users can share the handle without seeking.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TRecordFile {
public:
  explicit TRecordFile(std::size_t recordSize) : recordSize_(recordSize) {}
  ~TRecordFile();
  TRecordFile(const TRecordFile&) = delete;
  TRecordFile& operator=(const TRecordFile&) = delete;

  // Opens an existing file (created when create is set); throws std::system_error naming the file.
  void Open(const std::string& path, bool readOnly, bool create = false);
  void Close();  // throws std::system_error when the close fails
  bool IsOpen() const { return fd_ >= 0; }
  bool ReadOnly() const { return readOnly_; }
  const std::string& Path() const { return path_; }
  std::size_t RecordSize() const { return recordSize_; }

  // Number of whole records in the file: measured when it opens and kept up by Write and Resize (the
  // collection's lock keeps other writers out), so counting costs no I/O.
  std::int64_t Count() const { return fd_ >= 0 ? count_ : 0; }
  // Record index (0-based) into out (RecordSize bytes); false when the file ends before the record.
  bool Read(std::int64_t index, std::uint8_t* out) const;
  // Reads up to count records from index into out; returns the number of whole records read.
  std::int64_t ReadRange(std::int64_t index, std::int64_t count, std::uint8_t* out) const;
  // Writes one record at index (index = Count() appends); throws std::system_error on failure or
  // when fewer bytes were written.
  void Write(std::int64_t index, const std::uint8_t* data);
  // The whole file mapped for reading (the walks over every record), unmapped when the last copy of
  // the pointer goes; bytes receives its size. Null for an empty file; throws std::system_error.
  std::shared_ptr<const std::uint8_t> Map(std::size_t& bytes) const;
  // Cuts or extends (with zeros) the file to count records.
  void Resize(std::int64_t count);

private:
  std::size_t recordSize_;
  int fd_ = -1;
  bool readOnly_ = false;
  std::string path_;
  std::int64_t count_ = 0;
};
