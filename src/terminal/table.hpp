// Rows of text printed as left-aligned columns.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/io.hpp"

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
  PrintableTable(std::shared_ptr<common::Writer> writer, std::vector<std::string> headers);

  void Add(const std::vector<std::string>& cells) override;
  void Print() override;

 private:
  void CalculateMaxSize(const std::vector<std::string>& row);
  void PrintHeader();
  void PrintRow(const std::vector<std::string>& row);
  std::string CellValue(size_t col, std::string_view text) const;

  std::shared_ptr<common::Writer> writer_;
  std::vector<std::string> headers_;
  bool header_printed_ = false;
  std::vector<size_t> max_sizes_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace terminal
