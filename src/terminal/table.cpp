#include "terminal/table.hpp"

#include <algorithm>

#include "common/strings.hpp"
#include "terminal/color.hpp"
#include "terminal/display_width.hpp"

namespace terminal {
namespace {

constexpr std::string_view kColumnGap = "   ";

}  // namespace

PrintableTable::PrintableTable(std::shared_ptr<ByteWriter> writer, std::vector<std::string> headers)
    : writer(std::move(writer)), headers(std::move(headers)), max_sizes(this->headers.size(), 0) {}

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
    for (const auto& lines : split) row.push_back(i < lines.size() ? lines[i] : std::string());
    rows.push_back(std::move(row));
  }
}

void PrintableTable::Print() {
  for (const auto& row : rows) CalculateMaxSize(row);
  CalculateMaxSize(headers);
  if (!header_printed) {
    PrintHeader();
    header_printed = true;
  }
  for (const auto& row : rows) PrintRow(row);
  rows.clear();
}

void PrintableTable::CalculateMaxSize(const std::vector<std::string>& row) {
  // Cells past the last header have no column width; they are written unfilled.
  const size_t n = std::min(row.size(), max_sizes.size());
  for (size_t j = 0; j < n; ++j) max_sizes[j] = std::max(max_sizes[j], DisplayWidth(row[j]));
}

void PrintableTable::PrintHeader() {
  std::string line;
  for (size_t j = 0; j < headers.size(); ++j) line += CellValue(j, HeaderColor(headers[j]));
  line += '\n';
  writer->Write(line);
}

void PrintableTable::PrintRow(const std::vector<std::string>& row) {
  std::string line;
  for (size_t j = 0; j < row.size(); ++j) {
    line += CellValue(j, j == 0 ? TableContentHeaderColor(row[j]) : row[j]);
  }
  line += '\n';
  writer->Write(line);
}

std::string PrintableTable::CellValue(size_t col, std::string_view text) const {
  std::string out(text);
  if (col + 1 < headers.size()) {
    const size_t width = DisplayWidth(text);
    if (max_sizes[col] > width) out.append(max_sizes[col] - width, ' ');
  }
  out += kColumnGap;
  return out;
}

}  // namespace terminal
