#include "foundation/block_output.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

#include "platform/file_calls.h"
#include "platform/file_streams.h"
#include "platform/paths.h"

TBlockBuffer::TBlockBuffer() : block_(kBlock) { setp(block_.data(), block_.data() + block_.size()); }

TBlockBuffer::~TBlockBuffer() = default;

bool TBlockBuffer::Open(const std::string& path) {
  // A name that is no regular file (a device, a pipe, a folder) is refused unopened: an export is a file.
  // A file this process may not write is opened in place, to be refused with the system's reason.
  struct stat st {};
  const bool named = ::stat(path.c_str(), &st) == 0;
  if (named && !S_ISREG(st.st_mode)) {
    failure_ = FileErrorText(S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile);
    return false;
  }
  if (named && !FileWritable(path)) {
    direct_ = std::make_unique<TOutputFile>(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (direct_->is_open()) return true;
    failure_ = FileErrorText(direct_->Error());
    direct_.reset();
    return false;
  }
  try {
    atomic_ = std::make_unique<TAtomicFileWriter>(path);
    return true;
  } catch (const std::exception& e) {
    failure_ = e.what();
    return false;
  }
}

bool TBlockBuffer::Drain() {
  const std::streamsize n = pptr() - pbase();
  bool ok = true;
  if (n > 0) {
    if (atomic_) {
      try {
        atomic_->Write(std::string_view(pbase(), std::size_t(n)));
      } catch (const std::exception& e) {
        failure_ = e.what();
        atomic_.reset();
        ok = false;
      }
    } else {
      ok = direct_ && direct_->write(pbase(), n);
    }
  }
  setp(block_.data(), block_.data() + block_.size());
  return ok;
}

TBlockBuffer::int_type TBlockBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

// The bytes go to the temporary file; only Close puts it in place.
int TBlockBuffer::sync() { return Drain() && (atomic_ || (direct_ && direct_->flush())) ? 0 : -1; }

bool TBlockBuffer::Close() {
  if (!atomic_ && !direct_) return failure_.empty();
  const bool written = Drain();
  if (direct_) {
    direct_->close();
    const bool closed = !direct_->fail();
    direct_.reset();
    return closed && written;
  }
  if (!written || !atomic_) return false;
  try {
    atomic_->Commit();
    atomic_.reset();
    return true;
  } catch (const std::exception& e) {
    failure_ = e.what();
    atomic_.reset();
    return false;
  }
}

void TBlockBuffer::Discard() {
  setp(block_.data(), block_.data() + block_.size());
  atomic_.reset();  // the temporary file goes
  direct_.reset();
}

TBlockOutputFile::TBlockOutputFile(const std::string& path) : std::ostream(nullptr) {
  rdbuf(&buffer_);
  if (!buffer_.Open(path)) setstate(std::ios::failbit);
}

TBlockOutputFile::~TBlockOutputFile() { buffer_.Discard(); }

void TBlockOutputFile::close() {
  if (!buffer_.Close()) setstate(std::ios::failbit);
}

void TBlockOutputFile::discard() {
  buffer_.Discard();
  setstate(std::ios::failbit);
}
