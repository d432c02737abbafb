// Build-time tool: turns the station catalogue (tab-separated, UTF-8, one
// header line) into C++ data. A bad row stops the build with file, line, reason.
//
// usage: catalogue_gen INPUT.tsv OUTPUT.cpp SUBST_PREFIX

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
    long section;
    long number;
    std::string fields[5];
};

[[noreturn]] void fail(const std::string &file, long line, const std::string &reason)
{
    std::cerr << file << ':' << line << ": error: " << reason << '\n';
    std::exit(1);
}

std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> columns;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        columns.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return columns;
        start = tab + 1;
    }
}

bool parseNumber(const std::string &text, long &value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    value = std::strtol(text.c_str(), nullptr, 10);
    return errno == 0 && value <= INT32_MAX;
}

std::string cLiteral(const std::string &text)
{
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out + '"';
}

std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: catalogue_gen INPUT.tsv OUTPUT.cpp SUBST_PREFIX\n";
        return 2;
    }
    const std::string input = argv[1];
    const std::string prefix = argv[3];

    std::ifstream in(input, std::ios::binary);
    if (!in)
        fail(input, 0, "cannot open the catalogue");

    std::vector<Row> rows;
    std::set<long> closedSections; // sections whose rows have ended
    std::string line;
    long lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (lineNo == 1) {
            if (line.rfind("section\t", 0) != 0)
                fail(input, lineNo, "the first line must be the header starting with 'section'");
            continue;
        }
        if (line.empty())
            fail(input, lineNo, "empty line");
        const auto columns = splitTabs(line);
        if (columns.size() != 7)
            fail(input, lineNo,
                 "expected 7 tab-separated columns, found " + std::to_string(columns.size()));
        Row row{};
        if (!parseNumber(columns[0], row.section) || row.section < 1 || row.section > 10)
            fail(input, lineNo,
                 "section must be a number from 1 to 10, found '" + columns[0] + "'");
        if (!parseNumber(columns[1], row.number) || row.number < 1)
            fail(input, lineNo,
                 "number must be a positive 32-bit integer, found '" + columns[1] + "'");
        if (!rows.empty() && rows.back().section != row.section) {
            closedSections.insert(rows.back().section);
            if (closedSections.count(row.section))
                fail(input, lineNo, "the rows of section " + columns[0] + " are not contiguous");
        }
        for (int f = 0; f < 5; ++f)
            row.fields[f] = columns[static_cast<std::size_t>(2 + f)];
        row.fields[0] = replaceAll(row.fields[0], "{SubstPrefix}", prefix);
        rows.push_back(row);
    }
    std::set<long> present;
    for (const auto &row : rows)
        present.insert(row.section);
    for (long s = 1; s <= 10; ++s) {
        if (!present.count(s))
            fail(input, lineNo,
                 "section " + std::to_string(s) + " has no rows (every section needs one)");
    }

    std::ostringstream out;
    out << "// Generated from the station catalogue; do not edit.\n"
           "#include \"model/catalogue/CatalogueData.h\"\n\n"
           "namespace arvel::catalogue_data {\n\n"
           "const Row kRows[] = {\n";
    for (const auto &row : rows) {
        out << "    {" << row.section << ", " << row.number << ", {";
        for (int f = 0; f < 5; ++f)
            out << (f ? ", " : "") << cLiteral(row.fields[f]);
        out << "}},\n";
    }
    out << "};\n\nconst std::size_t kRowCount = " << rows.size() << ";\n\n"
        << "} // namespace arvel::catalogue_data\n";

    const std::string output = argv[2];
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush())
        fail(output, 0, "cannot write the generated data");
    return 0;
}
