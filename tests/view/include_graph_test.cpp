// Tests of the include lines of the view and content rooms: the content includes nothing of the
// view or above, the view nothing above itself, the screenshot writer is reached from neither, and
// the units (a header and its source file together) include each other without a circle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// unit ("view/scan") -> the headers its .h and .cpp include from the source tree ("content/io")
std::map<std::string, std::set<std::string>> includesOf(const std::vector<std::string>& rooms) {
    std::map<std::string, std::set<std::string>> units;
    for (const std::string& room : rooms) {
        for (const auto& entry : fs::directory_iterator(fs::path(QUILLARK_SOURCE_DIR) / "src" / room)) {
            const fs::path file = entry.path();
            if (file.extension() != ".h" && file.extension() != ".cpp") continue;
            const std::string unit = room + "/" + file.stem().string();
            std::set<std::string>& targets = units[unit];
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line)) {
                const std::string head = "#include \"";
                if (line.compare(0, head.size(), head) != 0) continue;
                std::string target = line.substr(head.size(), line.find('"', head.size()) - head.size());
                if (target.size() > 2 && target.compare(target.size() - 2, 2, ".h") == 0)
                    target.resize(target.size() - 2);
                if (target != unit) targets.insert(target);
            }
        }
    }
    return units;
}

// A circle through the units as a line "a -> b -> a", or "" when there is none.
std::string findCircle(const std::map<std::string, std::set<std::string>>& units) {
    std::map<std::string, int> state;  // 0 unvisited, 1 on the current path, 2 done
    std::vector<std::string> path;
    std::string circle;
    std::function<bool(const std::string&)> visit = [&](const std::string& u) {
        state[u] = 1;
        path.push_back(u);
        auto it = units.find(u);
        if (it != units.end()) {
            for (const std::string& v : it->second) {
                if (!units.count(v)) continue;  // outside the rooms looked at
                if (state[v] == 1) {
                    bool in = false;
                    for (const std::string& p : path) {
                        if (p == v) in = true;
                        if (in) circle += p + " -> ";
                    }
                    circle += v;
                    return true;
                }
                if (state[v] == 0 && visit(v)) return true;
            }
        }
        path.pop_back();
        state[u] = 2;
        return false;
    };
    for (const auto& unit : units)
        if (state[unit.first] == 0 && visit(unit.first)) return circle;
    return "";
}

std::string room(const std::string& target) { return target.substr(0, target.find('/')); }

}  // namespace

TEST(IncludeGraph, TheContentIncludesNothingOfTheViewOrAboveIt) {
    std::vector<std::string> wrong;
    for (const auto& unit : includesOf({"content"}))
        for (const std::string& target : unit.second)
            if (room(target) == "view" || room(target) == "present" || room(target) == "display" ||
                room(target) == "app")
                wrong.push_back(unit.first + " includes " + target);
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

TEST(IncludeGraph, TheViewIncludesNothingAboveIt) {
    std::vector<std::string> wrong;
    for (const auto& unit : includesOf({"view"}))
        for (const std::string& target : unit.second)
            if (room(target) == "present" || room(target) == "display" || room(target) == "app")
                wrong.push_back(unit.first + " includes " + target);
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

TEST(IncludeGraph, NeitherTheViewNorTheContentReachesTheScreenshotWriter) {
    std::vector<std::string> wrong;
    for (const auto& unit : includesOf({"view", "content"}))
        if (unit.second.count("canvas/bmp")) wrong.push_back(unit.first);
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

TEST(IncludeGraph, TheUnitsOfTheViewAndTheContentIncludeEachOtherWithoutACircle) {
    EXPECT_EQ(findCircle(includesOf({"view", "content"})), "");
}

TEST(IncludeGraph, TheCircleFinderFindsACircleOfThreeUnits) {
    std::map<std::string, std::set<std::string>> units = {
        {"view/a", {"view/b"}}, {"view/b", {"view/c", "canvas/cwin"}}, {"view/c", {"view/a"}}, {"view/d", {}}};
    EXPECT_EQ(findCircle(units), "view/a -> view/b -> view/c -> view/a");
    units["view/c"] = {"view/d"};
    EXPECT_EQ(findCircle(units), "");
}
