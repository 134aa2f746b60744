// A deliberately naive include graph, written for checking the real one.
//
// It keeps the full include matrix, one byte per cell, and keeps it closed
// after every edge by the cell-by-cell recursion: setting (a, b) also sets
// (a, i) for everything b includes and (i, b) for everything that includes a.
// The files are ordered by one literal pass of exchanges of whole rows and
// columns, and the report lists the rows. Slow on purpose, and small enough to
// check by eye.
#pragma once

#include <string>
#include <utility>
#include <vector>

class NaiveGraph {
 public:
  int addFile(const std::string& name, bool opened) {
    for (int i = 0; i < count(); ++i) {
      if (names_[at(i)] == name) {
        if (opened) {
          opened_[at(i)] = 1;
        }
        return i;
      }
    }
    const int n = count();
    if (n == capacity_) {
      // The matrix grows by doubling only so that tests can afford a few
      // thousand files; a cell still means exactly what it says.
      const int grownCapacity = capacity_ == 0 ? 16 : 2 * capacity_;
      std::vector<unsigned char> grown(
          static_cast<std::size_t>(grownCapacity) * static_cast<std::size_t>(grownCapacity), 0);
      for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
          grown[cell(r, c, grownCapacity)] = reach_[cell(r, c, capacity_)];
        }
      }
      reach_ = std::move(grown);
      capacity_ = grownCapacity;
    }
    names_.push_back(name);
    opened_.push_back(opened ? 1 : 0);
    return n;
  }

  // The cell-by-cell recursion, with its call stack kept in a vector so
  // that dense graphs cannot overflow the machine stack.
  void addInclude(int a, int b) {
    if (cellAt(a, b) != 0) {
      return;
    }
    cellAt(a, b) = 1;
    struct Call {
      int a, b;
      bool secondLoop;
      int i;
    };
    std::vector<Call> calls{{a, b, false, 0}};
    while (!calls.empty()) {
      Call& call = calls.back();
      if (call.i == count()) {
        if (call.secondLoop) {
          calls.pop_back();
        } else {
          call.secondLoop = true;
          call.i = 0;
        }
        continue;
      }
      const int i = call.i++;
      int x = 0;
      int y = 0;
      if (!call.secondLoop) {
        // The file at a includes everything that the file at b includes.
        if (cellAt(call.b, i) == 0) {
          continue;
        }
        x = call.a;
        y = i;
      } else {
        // Everything that includes the file at a includes the file at b.
        if (cellAt(i, call.a) == 0) {
          continue;
        }
        x = i;
        y = call.b;
      }
      if (cellAt(x, y) == 0) {
        cellAt(x, y) = 1;
        calls.push_back({x, y, false, 0});
      }
    }
  }

  std::string report() {
    for (int i = 0; i < count(); ++i) {
      for (int j = i + 1; j < count(); ++j) {
        if (cellAt(j, i) != 0) {
          swapFiles(i, j);
        }
      }
    }
    std::string text;
    for (int i = 0; i < count(); ++i) {
      if (opened_[at(i)] == 0) {
        continue;
      }
      text += "File " + names_[at(i)] + " includes: \n";
      for (int j = 0; j < count(); ++j) {
        if (cellAt(i, j) != 0) {
          text += "     " + names_[at(j)] + ";\n";
        }
      }
      text += "\n";
    }
    return text;
  }

 private:
  int count() const { return static_cast<int>(names_.size()); }
  static std::size_t at(int i) { return static_cast<std::size_t>(i); }
  unsigned char& cellAt(int r, int c) { return reach_[cell(r, c, capacity_)]; }
  static std::size_t cell(int r, int c, int n) {
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c);
  }

  void swapFiles(int p, int q) {
    std::swap(names_[at(p)], names_[at(q)]);
    std::swap(opened_[at(p)], opened_[at(q)]);
    for (int i = 0; i < count(); ++i) {
      std::swap(cellAt(p, i), cellAt(q, i));
    }
    for (int i = 0; i < count(); ++i) {
      std::swap(cellAt(i, p), cellAt(i, q));
    }
  }

  std::vector<std::string> names_;
  std::vector<unsigned char> opened_;
  std::vector<unsigned char> reach_;  // capacity_ x capacity_, row-major
  int capacity_ = 0;
};
