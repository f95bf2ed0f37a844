// Length-prefixed texts of a fixed capacity, the way the BBS and the server store them.
// Every cut of a text to its capacity happens here, silently, as the stored formats expect.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace timbrel {

template <std::size_t N>
class PString {
  static_assert(N >= 1 && N <= 255, "a length byte holds at most 255");

 public:
  static constexpr std::size_t kCapacity = N;

  PString() = default;
  PString(std::string_view text) { Assign(text); }  // NOLINT: a text converts implicitly
  PString(const char* text) : PString(std::string_view(text)) {}
  PString(const std::string& text) : PString(std::string_view(text)) {}

  void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), N));
    std::copy_n(text.data(), length_, data_.begin());
  }

  std::string_view View() const { return {data_.data(), length_}; }
  std::string Str() const { return std::string(View()); }
  operator std::string_view() const { return View(); }  // NOLINT
  std::size_t Size() const { return length_; }
  bool Empty() const { return length_ == 0; }
  char operator[](std::size_t i) const { return data_[i]; }

  // A stored field: one length byte, then the characters. A length byte larger than the
  // capacity or than the field is cut to what fits.
  static PString Decode(std::span<const std::uint8_t> field) {
    PString result;
    const std::string_view text = Decoded(field);
    result.length_ = static_cast<std::uint8_t>(text.size());
    std::copy_n(text.data(), text.size(), result.data_.begin());
    return result;
  }
  // The same text where the field holds it, for a reader that keeps no copy of its own.
  static std::string_view Decoded(std::span<const std::uint8_t> field) {
    if (field.empty()) return {};
    const std::size_t n = std::min<std::size_t>({field[0], N, field.size() - 1});
    return {reinterpret_cast<const char*>(field.data() + 1), n};
  }

  // Writes the length byte and the characters; the rest of the field is zeroed.
  void Encode(std::span<std::uint8_t> field) const {
    if (field.empty()) return;
    std::size_t n = std::min<std::size_t>(length_, field.size() - 1);
    std::fill(field.begin(), field.end(), std::uint8_t{0});
    field[0] = static_cast<std::uint8_t>(n);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(data_.data()), n, field.begin() + 1);
  }

  friend bool operator==(const PString& a, const PString& b) { return a.View() == b.View(); }
  friend bool operator==(const PString& a, std::string_view b) { return a.View() == b; }

 private:
  std::uint8_t length_ = 0;
  std::array<char, N> data_{};
};

using Text = PString<255>;

}  // namespace timbrel
