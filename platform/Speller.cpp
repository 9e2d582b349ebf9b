#include "Speller.h"

#include <QSet>

#include <aspell.h>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Aspell's entry points, taken from the library with dlsym; their types come from
// aspell.h, whose functions are declared but never linked.
struct AspellLibrary {
    decltype(&::new_aspell_config) newConfig = nullptr;
    decltype(&::delete_aspell_config) deleteConfig = nullptr;
    decltype(&::aspell_config_replace) configReplace = nullptr;
    decltype(&::get_aspell_dict_info_list) dictInfoList = nullptr;
    decltype(&::aspell_dict_info_list_elements) dictInfoElements = nullptr;
    decltype(&::aspell_dict_info_enumeration_next) dictInfoNext = nullptr;
    decltype(&::delete_aspell_dict_info_enumeration) deleteDictInfoEnumeration = nullptr;
    decltype(&::new_aspell_speller) newSpeller = nullptr;
    decltype(&::aspell_error_number) errorNumber = nullptr;
    decltype(&::to_aspell_speller) toSpeller = nullptr;
    decltype(&::delete_aspell_can_have_error) deleteCanHaveError = nullptr;
    decltype(&::delete_aspell_speller) deleteSpeller = nullptr;
    decltype(&::aspell_speller_check) check = nullptr;
    decltype(&::aspell_speller_suggest) suggest = nullptr;
    decltype(&::aspell_word_list_elements) wordListElements = nullptr;
    decltype(&::aspell_string_enumeration_next) stringNext = nullptr;
    decltype(&::delete_aspell_string_enumeration) deleteStringEnumeration = nullptr;
};

namespace {

const char defaultLibrary[] = "libaspell.so.15";

template <typename Function> bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

// Null when the library cannot be opened or is not Aspell. A library that does
// not qualify is closed again, as nothing of it is in use yet.
std::unique_ptr<AspellLibrary> load(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        return nullptr;
    }
    auto library = std::make_unique<AspellLibrary>();
    AspellLibrary& l = *library;
    const bool complete =
        resolve(handle, "new_aspell_config", l.newConfig) &&
        resolve(handle, "delete_aspell_config", l.deleteConfig) &&
        resolve(handle, "aspell_config_replace", l.configReplace) &&
        resolve(handle, "get_aspell_dict_info_list", l.dictInfoList) &&
        resolve(handle, "aspell_dict_info_list_elements", l.dictInfoElements) &&
        resolve(handle, "aspell_dict_info_enumeration_next", l.dictInfoNext) &&
        resolve(handle, "delete_aspell_dict_info_enumeration", l.deleteDictInfoEnumeration) &&
        resolve(handle, "new_aspell_speller", l.newSpeller) &&
        resolve(handle, "aspell_error_number", l.errorNumber) &&
        resolve(handle, "to_aspell_speller", l.toSpeller) &&
        resolve(handle, "delete_aspell_can_have_error", l.deleteCanHaveError) &&
        resolve(handle, "delete_aspell_speller", l.deleteSpeller) &&
        resolve(handle, "aspell_speller_check", l.check) &&
        resolve(handle, "aspell_speller_suggest", l.suggest) &&
        resolve(handle, "aspell_word_list_elements", l.wordListElements) &&
        resolve(handle, "aspell_string_enumeration_next", l.stringNext) &&
        resolve(handle, "delete_aspell_string_enumeration", l.deleteStringEnumeration);
    if (!complete) {
        dlclose(handle);
        return nullptr;
    }
    return library;
}

// Each path is opened at most once and what was opened stays for the life of the
// process: a speller's code must not be unmapped under another Speller, and
// dlerror's state is shared, hence the lock. The table is never destroyed so that
// a Speller freed during exit still finds its functions.
const AspellLibrary* sharedLibrary(const QString& path) {
    static std::mutex lock;
    static auto* opened = new std::map<std::string, std::unique_ptr<AspellLibrary>>;
    const std::string key = path.toStdString();
    const std::lock_guard<std::mutex> guard(lock);
    auto found = opened->find(key);
    if (found == opened->end()) {
        found = opened->emplace(key, load(key)).first;
    }
    return found->second.get();
}

// The word as Aspell gets it: UTF-8, cut at an embedded NUL.
QByteArray aspellWord(const QString& word) {
    QByteArray utf8 = word.toUtf8();
    const qsizetype nul = utf8.indexOf('\0');
    if (nul >= 0) {
        utf8.truncate(nul);
    }
    return utf8;
}

} // namespace

Speller::Speller() : Speller(QString::fromLatin1(defaultLibrary)) {}

Speller::Speller(const QString& libraryPath) : library(sharedLibrary(libraryPath)) {
    if (!library) {
        return;
    }
    config = library->newConfig();
    if (!config) {
        return;
    }
    library->configReplace(config, "encoding", "utf-8");

    // The list belongs to Aspell; only the enumeration over it is ours to free.
    AspellDictInfoEnumeration* entries = library->dictInfoElements(library->dictInfoList(config));
    if (!entries) {
        return;
    }
    QSet<QString> seen;
    while (const AspellDictInfo* info = library->dictInfoNext(entries)) {
        if (!info->code || !*info->code) {
            continue;
        }
        const QString code = QString::fromUtf8(info->code);
        if (!seen.contains(code)) {
            seen.insert(code);
            dictionaryNames.append(code);
        }
    }
    library->deleteDictInfoEnumeration(entries);
}

Speller::~Speller() {
    if (speller) {
        library->deleteSpeller(speller);
    }
    if (config) {
        library->deleteConfig(config);
    }
}

bool Speller::isLoaded() const {
    return library != nullptr;
}

bool Speller::selectDictionary(int index) {
    if (!config || index < 0 || index >= dictionaryNames.size()) {
        return false;
    }
    const QString name = dictionaryNames.at(index);
    const QByteArray lang = name.section(u' ', 0, 0).toUtf8();
    if (!library->configReplace(config, "lang", lang.constData())) {
        return false;
    }
    AspellCanHaveError* created = library->newSpeller(config);
    if (!created) {
        return false;
    }
    if (library->errorNumber(created) != 0) {
        library->deleteCanHaveError(created);
        return false;
    }
    AspellSpeller* replacement = library->toSpeller(created);
    if (speller) {
        library->deleteSpeller(speller);
    }
    speller = replacement;
    selectedIndex = index;
    selectedName = name;
    return true;
}

QString Speller::currentDictionary() const {
    return speller ? selectedName : QString();
}

bool Speller::check(const QString& word) const {
    if (!speller) {
        return true;
    }
    const QByteArray utf8 = aspellWord(word);
    if (utf8.isEmpty()) {
        return true;
    }
    // -1 is Aspell's own error (e.g. a word it cannot convert): not a misspelling.
    return library->check(speller, utf8.constData(), int(utf8.size())) != 0;
}

QStringList Speller::suggestions(const QString& word, int max) const {
    QStringList result;
    if (!speller || max <= 0) {
        return result;
    }
    const QByteArray utf8 = aspellWord(word);
    if (utf8.isEmpty()) {
        return result;
    }
    const AspellWordList* list = library->suggest(speller, utf8.constData(), int(utf8.size()));
    if (!list) {
        return result;
    }
    AspellStringEnumeration* words = library->wordListElements(list);
    if (!words) {
        return result;
    }
    while (result.size() < max) {
        const char* suggestion = library->stringNext(words);
        if (!suggestion) {
            break;
        }
        result.append(QString::fromUtf8(suggestion));
    }
    library->deleteStringEnumeration(words);
    return result;
}
