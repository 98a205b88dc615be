#include "json/writer.h"

#include <numeric>

#include "parallel.h"

namespace core::json {

namespace {

using pool::kWritePieceBytes;

std::size_t pieceCount(std::size_t size) {
  return (size + kWritePieceBytes - 1) / kWritePieceBytes;
}

// Escaping works byte by byte, so the pieces escape to exactly the whole.
std::string_view piece(std::string_view text, std::size_t index) {
  return text.substr(index * kWritePieceBytes, kWritePieceBytes);
}

}  // namespace

void Measure::measureLarge(std::string_view text) {
  std::vector<std::size_t>& lengths = pieces_.emplace_back(pieceCount(text.size()));
  pool::forEach(lengths.size(), [&](std::size_t i) { lengths[i] = escapedLength(piece(text, i)); });
  const std::size_t length = std::accumulate(lengths.begin(), lengths.end(), std::size_t{0});
  escapes_ = escapes_ || length != text.size();
  size_ += length;
}

char* Write::writeLarge(std::string_view text) {
  const std::vector<std::size_t>& lengths = pieces_[nextLarge_++];
  std::vector<std::size_t> offsets(lengths.size());
  std::exclusive_scan(lengths.begin(), lengths.end(), offsets.begin(), std::size_t{0});
  pool::forEach(lengths.size(),
                [&](std::size_t i) { writeEscaped(piece(text, i), out_ + offsets[i]); });
  return out_ + offsets.back() + lengths.back();
}

// The first touch of each page of a fresh output costs a fault; on the pool
// those are taken in parallel as well.
void Write::copyLarge(std::string_view body) {
  pool::forEach(pieceCount(body.size()), [&](std::size_t i) {
    const std::string_view part = piece(body, i);
    std::memcpy(out_ + i * kWritePieceBytes, part.data(), part.size());
  });
  out_ += body.size();
}

}  // namespace core::json
