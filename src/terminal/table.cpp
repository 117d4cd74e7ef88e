/*
 * Collects rows of cells and writes them as left-aligned columns. Add only stores rows; Print
 * widens the columns to fit the headers and the waiting rows, writes the header once, then writes
 * the rows and drops them. The widths are kept, so a wider row in a later call moves only the
 * lines printed from then on.
 */
#include "terminal/table.hpp"

#include <algorithm>

#include "common/strings.hpp"
#include "terminal/color.hpp"
#include "terminal/display_width.hpp"

namespace terminal {
namespace {

constexpr std::string_view kColumnGap = "   ";

}  // namespace

PrintableTable::PrintableTable(std::shared_ptr<common::Writer> writer,
                               std::vector<std::string> headers)
    : writer_(std::move(writer)), headers_(std::move(headers)), max_sizes_(headers_.size(), 0) {}

void PrintableTable::Add(const std::vector<std::string>& cells) {
  std::vector<std::vector<std::string>> split;
  size_t height = 0;
  for (const auto& cell : cells) {
    split.push_back(common::Split(cell, '\n'));
    height = std::max(height, split.back().size());
  }
  for (size_t i = 0; i < height; ++i) {
    std::vector<std::string> row;
    row.reserve(split.size());
    // Shorter cells are filled up with empty text: "a\nb" beside "c" gives the rows a, c and b,
    // empty.
    for (const auto& lines : split) row.push_back(i < lines.size() ? lines[i] : std::string());
    rows_.push_back(std::move(row));
  }
}

void PrintableTable::Print() {
  for (const auto& row : rows_) CalculateMaxSize(row);
  CalculateMaxSize(headers_);
  if (!header_printed_) {
    PrintHeader();
    header_printed_ = true;
  }
  for (const auto& row : rows_) PrintRow(row);
  rows_.clear();
}

void PrintableTable::CalculateMaxSize(const std::vector<std::string>& row) {
  // Cells past the last header have no column width; they are written unfilled.
  const size_t n = std::min(row.size(), max_sizes_.size());
  for (size_t j = 0; j < n; ++j) max_sizes_[j] = std::max(max_sizes_[j], DisplayWidth(row[j]));
}

void PrintableTable::PrintHeader() {
  std::string line;
  for (size_t j = 0; j < headers_.size(); ++j) line += CellValue(j, HeaderColor(headers_[j]));
  line += '\n';
  writer_->Write(line);
}

void PrintableTable::PrintRow(const std::vector<std::string>& row) {
  std::string line;
  for (size_t j = 0; j < row.size(); ++j) {
    line += CellValue(j, j == 0 ? TableContentHeaderColor(row[j]) : row[j]);
  }
  line += '\n';
  writer_->Write(line);
}

std::string PrintableTable::CellValue(size_t col, std::string_view text) const {
  std::string out(text);
  // The last column is not filled. The test also keeps the index within max_sizes_, which has one
  // width per header.
  if (col + 1 < headers_.size()) {
    // The text may already be coloured while the maxima come from plain cells, so alignment relies
    // on DisplayWidth counting no colour codes.
    const size_t width = DisplayWidth(text);
    if (max_sizes_[col] > width) out.append(max_sizes_[col] - width, ' ');
  }
  out += kColumnGap;
  return out;
}

}  // namespace terminal
