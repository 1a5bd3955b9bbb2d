#include "foundation/block_output.h"

TBlockBuffer::TBlockBuffer() : block_(kBlock) { setp(block_.data(), block_.data() + block_.size()); }

bool TBlockBuffer::Open(const std::string& path) {
  return file_.open(path, std::ios::binary | std::ios::out | std::ios::trunc) != nullptr;
}

bool TBlockBuffer::Drain() {
  const std::streamsize n = pptr() - pbase();
  const bool ok = n == 0 || file_.sputn(pbase(), n) == n;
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

int TBlockBuffer::sync() { return Drain() && file_.pubsync() == 0 ? 0 : -1; }

bool TBlockBuffer::Close() {
  if (!file_.is_open()) return true;
  const bool written = Drain();
  return file_.close() != nullptr && written;
}

TBlockOutputFile::TBlockOutputFile(const std::string& path) : std::ostream(nullptr) {
  rdbuf(&buffer_);
  if (!buffer_.Open(path)) setstate(std::ios::failbit);
}

TBlockOutputFile::~TBlockOutputFile() { buffer_.Close(); }

void TBlockOutputFile::close() {
  if (!buffer_.Close()) setstate(std::ios::failbit);
}
