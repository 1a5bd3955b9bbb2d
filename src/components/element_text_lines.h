#pragma once
// The lines of an element's text, as its readers take them from the front.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A line taken from the front keeps its room: the next block read into the same list fills those
// strings again, so a pass over many blocks does not make and free a string for every line.
class TElementTextLines {
public:
  using value_type = std::string;
  using size_type = std::size_t;
  using reference = std::string&;
  using const_reference = const std::string&;
  using iterator = std::vector<std::string>::iterator;
  using const_iterator = std::vector<std::string>::const_iterator;

  TElementTextLines() = default;
  TElementTextLines(std::initializer_list<std::string> lines) : lines_(lines), end_(lines_.size()) {}
  template <class It>
  TElementTextLines(It first, It last) : lines_(first, last), end_(lines_.size()) {}
  TElementTextLines(const TElementTextLines& other) : lines_(other.begin(), other.end()), end_(lines_.size()) {}
  TElementTextLines(TElementTextLines&& other) noexcept
      : lines_(std::move(other.lines_)), head_(other.head_), end_(other.end_) {
    other.lines_.clear();
    other.head_ = other.end_ = 0;
  }
  TElementTextLines& operator=(const TElementTextLines& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  TElementTextLines& operator=(TElementTextLines&& other) noexcept {
    if (this != &other) {
      lines_ = std::move(other.lines_);
      head_ = other.head_;
      end_ = other.end_;
      other.lines_.clear();
      other.head_ = other.end_ = 0;
    }
    return *this;
  }

  bool empty() const { return head_ == end_; }
  size_type size() const { return end_ - head_; }
  iterator begin() { return lines_.begin() + std::ptrdiff_t(head_); }
  iterator end() { return lines_.begin() + std::ptrdiff_t(end_); }
  const_iterator begin() const { return lines_.begin() + std::ptrdiff_t(head_); }
  const_iterator end() const { return lines_.begin() + std::ptrdiff_t(end_); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  std::string& front() { return lines_[head_]; }
  const std::string& front() const { return lines_[head_]; }
  std::string& back() { return lines_[end_ - 1]; }
  const std::string& back() const { return lines_[end_ - 1]; }
  std::string& operator[](size_type i) { return lines_[head_ + i]; }
  const std::string& operator[](size_type i) const { return lines_[head_ + i]; }

  void pop_front() { ++head_; }
  void clear() { head_ = end_ = 0; }
  // An empty line at the end.
  std::string& emplace_back() {
    std::string& line = Next();
    line.clear();
    return line;
  }
  // Taken by value: a line of this list may be given.
  void push_back(std::string line) { Next() = std::move(line); }
  void resize(size_type n) {
    if (n <= size())
      end_ = head_ + n;
    else
      while (size() < n) emplace_back();
  }
  template <class It>
  void assign(It first, It last) {
    clear();
    for (; first != last; ++first) Next() = *first;
  }
  // The erased lines keep their room, before the first or behind the end.
  iterator erase(const_iterator first, const_iterator last) {
    const iterator from = begin() + (first - cbegin()), to = begin() + (last - cbegin());
    if (from == begin()) {
      head_ += size_type(to - from);
      return begin();
    }
    std::rotate(from, to, end());
    end_ -= size_type(to - from);
    return from;
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  iterator insert(const_iterator at, std::initializer_list<std::string> lines) {
    const std::ptrdiff_t k = at - cbegin();
    lines_.resize(end_);
    lines_.erase(lines_.begin(), lines_.begin() + std::ptrdiff_t(head_));
    head_ = 0;
    lines_.insert(lines_.begin() + k, lines);
    end_ = lines_.size();
    return begin() + k;
  }

  // The strings held: the lines and those kept for their room.
  size_type Held() const { return lines_.size(); }

  friend bool operator==(const TElementTextLines& a, const TElementTextLines& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  // The slot of a new last line, in the room of a line taken before where there is one.
  std::string& Next() {
    if (head_ == end_) {
      head_ = end_ = 0;
    } else if (end_ == lines_.size() && head_ >= end_ - head_) {
      // A list never emptied (lines left behind, new ones read after them) moves its lines to the
      // front instead of growing by all it ever held.
      std::rotate(lines_.begin(), begin(), end());
      end_ -= head_;
      head_ = 0;
    }
    if (end_ == lines_.size()) lines_.emplace_back();
    return lines_[end_++];
  }
  std::vector<std::string> lines_;  // the lines are [head_, end_); the others keep their room
  size_type head_ = 0;
  size_type end_ = 0;
};

// The same lines as views, as the readers take them from the front: views of bytes held in memory (an
// import's file) need no copy, and a list of strings is read through views of its strings.
class TElementTextView {
public:
  using value_type = std::string_view;
  using const_iterator = std::vector<std::string_view>::const_iterator;

  TElementTextView() = default;
  explicit TElementTextView(const TElementTextLines& lines) : lines_(lines.begin(), lines.end()) {}

  // The room the lines are put into; the reading starts again at the first.
  std::vector<std::string_view>& Fill() {
    head_ = 0;
    return lines_;
  }
  void Assign(const TElementTextLines& lines) { Fill().assign(lines.begin(), lines.end()); }

  bool empty() const { return head_ == lines_.size(); }
  std::size_t size() const { return lines_.size() - head_; }
  const_iterator begin() const { return lines_.begin() + std::ptrdiff_t(head_); }
  const_iterator end() const { return lines_.end(); }
  std::string_view front() const { return lines_[head_]; }
  std::string_view operator[](std::size_t i) const { return lines_[head_ + i]; }
  void pop_front() { ++head_; }
  // Lines are only ever taken from the front: [begin(), to).
  void erase_front(const_iterator to) { head_ = std::size_t(to - lines_.begin()); }
  void clear() { head_ = lines_.size(); }
  // How many lines were taken from the front.
  std::size_t Taken() const { return head_; }

private:
  std::vector<std::string_view> lines_;
  std::size_t head_ = 0;
};
