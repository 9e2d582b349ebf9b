#pragma once

#include "addressbook/AddressBook.h"

#include <string>
#include <utility>
#include <vector>

// A book's rows in a form gtest prints readably.
using Rows = std::vector<std::pair<std::string, std::string>>;

inline Rows rowsOf(const AddressBook& book) {
    Rows rows;
    for (int i = 0; i < book.count(); ++i) {
        rows.emplace_back(book.name(i).toStdString(), book.address(i).toStdString());
    }
    return rows;
}
