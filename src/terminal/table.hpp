#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/io.hpp"

namespace terminal {

/// Rows of text printed as left-aligned columns.
class Table {
 public:
  virtual ~Table() = default;
  /// Adds one row; a cell may hold several lines.
  virtual void Add(const std::vector<std::string>& cells) = 0;
  /// Writes the header (at the first call only) and the rows added since the last call.
  virtual void Print() = 0;
};

/// The table that writes to a byte writer, with column widths that only grow.
class PrintableTable : public Table {
 public:
  /// A table with `headers` (one column each) and zero widths, writing to `writer`.
  PrintableTable(std::shared_ptr<ByteWriter> writer, std::vector<std::string> headers);

  void Add(const std::vector<std::string>& cells) override;
  void Print() override;

 private:
  void CalculateMaxSize(const std::vector<std::string>& row);
  void PrintHeader();
  void PrintRow(const std::vector<std::string>& row);
  std::string CellValue(size_t col, std::string_view text) const;

  std::shared_ptr<ByteWriter> writer;
  std::vector<std::string> headers;
  bool header_printed = false;
  std::vector<size_t> max_sizes;
  std::vector<std::vector<std::string>> rows;
};

}  // namespace terminal
