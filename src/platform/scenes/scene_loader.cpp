// Staging works in three passes over the parsed files:
// 1. declare: assets (made at once, fields read once all are declared, so assets may
//    name each other) and templates of every file;
// 2. expand: every object and template instance becomes an ObjectPlan tree that says
//    which JSON value (and where it came from) each component field gets. Template
//    instances copy the template's expanded plan and apply their overrides to it, so
//    each field is read exactly once, from the template or from the override;
// 3. build: objects and components are made inactive in a new world scene, fields are
//    read through the registry's codecs, and object references are collected and
//    resolved once every object exists.
// Problems are collected along the way, deduplicated, and decide at the end whether the
// staged scene is kept.
#include "platform/scenes/scene_loader.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory_resource>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/asset_registry.h"
#include "platform/core/field_codec.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"

namespace cb {

namespace {

using Json = nlohmann::json;

constexpr int kMaxDepth = kMaxSceneNesting;

// The JSON pointers of a load, as a tree of steps: a value's pointer is spelled out only
// when a problem names it, so the many values read without one cost a step each, not a
// string. Keys are views into the parsed files (or literals), which outlive the load.
class PathTree {
  public:
    // The root sits at index 0. Steps refer to each other by index, not by pointer, so they stay
    // valid when steps_ grows.
    static constexpr size_t kRoot = 0;

    PathTree() { steps_.push_back({kRoot, {}, 0, Kind::Root}); }

    // The key is not copied: the caller's text has to live as long as the tree.
    size_t key(size_t parent, std::string_view key) {
        return add({parent, key, 0, Kind::Key});
    }
    size_t index(size_t parent, size_t index) { return add({parent, {}, index, Kind::Index}); }
    // `tail`, already a pointer ("/a/0"), copied here.
    size_t tail(size_t parent, std::string tail) {
        // The step must view the stored string, not the parameter, which is gone when this call
        // returns.
        tails_.push_back(std::move(tail));
        return add({parent, tails_.back(), 0, Kind::Tail});
    }

    // Climbs from the node to the root, then writes the steps in reverse. For a name in the third
    // object the chain is "name", 2, "objects", and the result "/objects/2/name". The root itself
    // gives an empty string.
    std::string pointer(size_t node) const {
        chain_.clear();
        for (size_t n = node; n != kRoot; n = steps_[n].parent)
            chain_.push_back(n);
        std::string p;
        for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
            const Step& step = steps_[*it];
            switch (step.kind) {
                case Kind::Key:
                    appendPointerKey(p, step.key);
                    break;
                case Kind::Index:
                    p += '/';
                    p += std::to_string(step.index);
                    break;
                case Kind::Tail:
                    // A tail is already pointer text with its own slashes, so it is added as it
                    // stands; passing it through appendPointerKey would treat it as one key.
                    p += step.key;
                    break;
                case Kind::Root:
                    break;
            }
        }
        return p;
    }

  private:
    enum class Kind : uint8_t { Root, Key, Index, Tail };
    struct Step {
        size_t parent;
        std::string_view key;
        size_t index;
        Kind kind;
    };
    size_t add(const Step& step) {
        steps_.push_back(step);
        return steps_.size() - 1;
    }
    std::vector<Step> steps_;
    std::deque<std::string> tails_;  // a deque, so the views into it stay valid
    // Scratch space for pointer(), kept to reuse its memory. It makes pointer() unfit for calls
    // from several threads at once, const or not.
    mutable std::vector<size_t> chain_;
};

// Where a value came from: a file and a JSON pointer into it.
struct Origin {
    const SourceFile* file = nullptr;
    PathTree* tree = nullptr;  // null: the file itself
    size_t node = PathTree::kRoot;

    // Each use adds a step to the tree, even for a key that was added before, so callers keep the
    // result in a local when they need it twice. The origin must have a tree: one that stands for
    // the file itself cannot be extended.
    Origin operator/(std::string_view key) const { return {file, tree, tree->key(node, key)}; }
    Origin operator/(size_t index) const { return {file, tree, tree->index(node, index)}; }
    std::string pointer() const { return tree ? tree->pointer(node) : std::string(); }
};

// One field to be read later: which field, the JSON value to read it from, and where that value
// stands. Value and origin belong together; an override replaces both, so that a problem points at
// the override and not at the template.
struct FieldPlan {
    const FieldInfo* info = nullptr;
    const Json* value = nullptr;
    Origin origin;
};

// Plans live in the builder's arena: a load makes and copies thousands of them (every
// template instance copies its template's), and drops them all at once at the end. The
// plans the builder keeps (templates and roots) are made in the arena too and never
// destroyed one by one: they hold nothing but arena memory and views.
using PlanAllocator = std::pmr::polymorphic_allocator<>;

// The allocator_type alias and the constructors that take an allocator let a pmr vector hand its
// arena down to the vectors inside its elements. Without them the nested vectors of a copy would
// take memory from the default resource, and that would leak, as plans kept in the arena are not
// destroyed.
struct ComponentPlan {
    using allocator_type = PlanAllocator;

    const TypeInfo* type = nullptr;
    bool enabled = true;
    Origin origin;
    std::pmr::vector<FieldPlan> fields;

    explicit ComponentPlan(const allocator_type& a) : fields(a) {}
    ComponentPlan(const ComponentPlan& o, const allocator_type& a)
        : type(o.type), enabled(o.enabled), origin(o.origin), fields(o.fields, a) {}
    ComponentPlan(ComponentPlan&& o, const allocator_type& a)
        : type(o.type), enabled(o.enabled), origin(o.origin), fields(std::move(o.fields), a) {}
    // Declaring this move constructor leaves the plain copy constructor deleted, so making a new
    // copy means naming an allocator. Assignment needs none: the target keeps the one it was made
    // with.
    ComponentPlan(ComponentPlan&&) = default;
    ComponentPlan& operator=(const ComponentPlan&) = default;
    ComponentPlan& operator=(ComponentPlan&&) = default;
};

// Names and tags are views into the parsed files, which outlive the load.
struct ObjectPlan {
    using allocator_type = PlanAllocator;

    explicit ObjectPlan(const allocator_type& a) : components(a), children(a) {}
    // Lists the members by hand, as does the move version below. A member added to the plan must
    // be added to both, or plans placed in a vector silently fall back to its default.
    ObjectPlan(const ObjectPlan& o, const allocator_type& a)
        : name(o.name), tag(o.tag), active(o.active), position(o.position),
          rotation(o.rotation), scale(o.scale), keep(o.keep), keepOrigin(o.keepOrigin),
          origin(o.origin), components(o.components, a), children(o.children, a),
          height(o.height), objects(o.objects), components_(o.components_) {}
    ObjectPlan(ObjectPlan&& o, const allocator_type& a)
        : name(o.name), tag(o.tag), active(o.active), position(o.position),
          rotation(o.rotation), scale(o.scale), keep(o.keep), keepOrigin(o.keepOrigin),
          origin(o.origin), components(std::move(o.components), a),
          children(std::move(o.children), a), height(o.height), objects(o.objects),
          components_(o.components_) {}
    ObjectPlan(ObjectPlan&&) = default;
    ObjectPlan& operator=(const ObjectPlan&) = default;
    ObjectPlan& operator=(ObjectPlan&&) = default;

    std::string_view name;
    std::string_view tag = "Untagged";
    bool active = true;
    Vec3 position{};
    Quat rotation{};
    Vec3 scale{1, 1, 1};
    bool keep = false;
    // Kept because the key is judged only in build(), which knows whether the object is a root and
    // reports the misplaced key here.
    Origin keepOrigin;
    Origin origin;
    std::pmr::vector<ComponentPlan> components;
    std::pmr::vector<ObjectPlan> children;
    // The tree this plan makes: its height in objects and how many objects and
    // components it holds, itself included.
    int height = 1;
    size_t objects = 1;
    size_t components_ = 0;
};

// A template and its expansion. The state runs from Unexpanded through Expanding to Done or Failed
// and never back, so a body is expanded at most once. The plan is a reference to an object in the
// arena, so the definition can be moved into the map while the plan stays where it is.
struct TemplateDef {
    enum class State { Unexpanded, Expanding, Done, Failed };
    explicit TemplateDef(PlanAllocator a) : plan(*a.new_object<ObjectPlan>()) {}
    const Json* body = nullptr;
    Origin origin;
    State state = State::Unexpanded;
    int uses = 0;  // instances met while expanding
    ObjectPlan& plan;  // in the arena
};

// An asset made while declaring, with the JSON its fields are read from later. Its pointer can be
// handed out before those fields are filled.
struct AssetDef {
    std::shared_ptr<Asset> asset;
    const AssetType* type = nullptr;
    const Json* json = nullptr;
    Origin origin;
};

// A reference met while reading a field, kept until the objects exist. The assign function gets
// the object found and returns an empty string when it accepts it, else a text saying what it
// expected.
struct Deferred {
    Origin origin;
    std::string path;
    SceneObject* holder = nullptr;  // the object whose field holds the reference; null for assets
    std::function<std::string(SceneObject*)> assign;
};

// Edit distance, for "did you mean" hints.
size_t editDistance(std::string_view a, std::string_view b) {
    // Only one row of the usual table is kept. After round i, row[j] is the distance between the
    // first i characters of a and the first j of b; the starting row is the cost of inserting j
    // characters into nothing.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Holds the value up and to the left, which the loop has already overwritten in the row.
        // For "ab" and "b" the row goes from 0 1 to 1 1 and then 2 1, so the distance is 1.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Hints cost an edit distance per candidate, so they are bounded: names longer than
// this get none, only so many candidates are tried, a scene gets only so many hints,
// and a candidate whose length alone puts it too far is skipped.
constexpr size_t kMaxHintNameLength = 64;
constexpr size_t kMaxHintCandidates = 1000;
constexpr int kMaxHints = 100;

// " (did you mean "X"?)" when some candidate is close to `name`, else "". `budget`
// counts down the hints a scene may still get.
template <class Names>
std::string suggestion(std::string_view name, const Names& candidates, int& budget) {
    if (budget <= 0 || name.size() > kMaxHintNameLength)
        return {};
    // Spent on the attempt, whether or not a close name turns up, because the cost lies in the
    // comparing.
    --budget;
    std::string_view best;
    // One more than the largest distance accepted: a name of 5 letters allows max(2, 1) = 2 edits,
    // one of 12 letters allows 4.
    size_t bestDistance = std::max<size_t>(2, name.size() / 3) + 1;
    size_t tried = 0;
    for (const auto& c : candidates) {
        const std::string_view candidate(c);
        if (++tried > kMaxHintCandidates)
            break;
        // The difference in length is the least number of edits possible, so a gap that is no
        // better than the best so far rules the candidate out without computing the distance.
        const size_t gap = candidate.size() > name.size() ? candidate.size() - name.size()
                                                          : name.size() - candidate.size();
        if (gap >= bestDistance)
            continue;
        const size_t d = editDistance(name, candidate);
        // Strictly less, so among equally close names the first one listed wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best.empty() ? std::string() : " (did you mean \"" + std::string(best) + "\"?)";
}

std::string inQuotes(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// The type's own fields come first, then those of each base in turn, so a list that is cut short
// loses inherited names before the type's own.
std::vector<std::string> fieldNames(const TypeInfo& type) {
    std::vector<std::string> names;
    for (const TypeInfo* t = &type; t; t = t->base()) {
        for (const auto& f : t->fields())
            names.push_back(f.name);
    }
    return names;
}

// The keys of an object in scene data, told apart once per key.
enum class ObjectKey {
    Name,
    Tag,
    Active,
    Position,
    Rotation,
    Scale,
    KeepAcrossLoads,
    Components,
    Children,
    Template,
    Set,
    Other
};

// Every key of every object goes through here, so the length picks the candidate first.
ObjectKey objectKey(std::string_view key) {
    // Length and first letter only pick the candidate; the full comparison decides. Thus "scope"
    // goes to the "scale" case and still ends as Other. A new key needs a case here, an enum value
    // and, for messages, a place in kObjectKeys.
    auto is = [&](std::string_view name, ObjectKey k) { return key == name ? k : ObjectKey::Other; };
    switch (key.size()) {
        case 3:
            return key[0] == 't' ? is("tag", ObjectKey::Tag) : is("set", ObjectKey::Set);
        case 4:
            return is("name", ObjectKey::Name);
        case 5:
            return is("scale", ObjectKey::Scale);
        case 6:
            return is("active", ObjectKey::Active);
        case 8:
            switch (key[0]) {
                case 'p':
                    return is("position", ObjectKey::Position);
                case 'r':
                    return is("rotation", ObjectKey::Rotation);
                case 'c':
                    return is("children", ObjectKey::Children);
                case 't':
                    return is("template", ObjectKey::Template);
                default:
                    return ObjectKey::Other;
            }
        case 10:
            return is("components", ObjectKey::Components);
        case 15:
            return is("keepAcrossLoads", ObjectKey::KeepAcrossLoads);
        default:
            return ObjectKey::Other;
    }
}

// The names shown when a key is unknown. "template" and "set" are left out because expandObject
// adds them only when the object is a template instance.
const std::vector<std::string> kObjectKeys = {"name",     "tag",   "active",          "position",
                                              "rotation", "scale", "keepAcrossLoads", "components",
                                              "children"};

// Lists are cut short: a scene with thousands of templates must not put them all in
// every message about one of them.
constexpr size_t kMaxListed = 40;

// With 42 names it writes the first 40 and then " and 2 more".
std::string listOf(const std::vector<std::string>& names) {
    if (names.empty())
        return "(none declared)";
    std::string list;
    for (size_t i = 0; i < names.size() && i < kMaxListed; ++i)
        list += (list.empty() ? "" : ", ") + inQuotes(names[i]);
    if (names.size() > kMaxListed)
        list += " and " + std::to_string(names.size() - kMaxListed) + " more";
    return list;
}

std::string unknownField(const TypeInfo& type, std::string_view name, int& hints) {
    std::vector<std::string> names = fieldNames(type);
    // The builder reads "enabled" itself, so it is not among the registered fields and has to be
    // added to the list.
    names.push_back("enabled");
    return "unknown field " + inQuotes(name) + " of " + type.name() +
           suggestion(name, names, hints) + "; expected one of: " + listOf(names);
}

// Stages one scene and is then dropped; the seen problems, budgets and names it gathers are not
// reset. stage() runs the passes in order. While a field is being read, its codec calls back into
// the FieldContext methods, which work on the field state that begin() sets. Most problems do not
// stop the work: they are counted by add(), and stage() refuses the scene at the end.
class SceneBuilder final : public FieldContext {
  public:
    SceneBuilder(World& world, const ParsedScene& parsed, SceneProblems& problems)
        : world_(world), parsed_(parsed), problems_(problems) {}

    bool stage(const StageOptions& options, StagedScene& out);

    // --- FieldContext ---
    void fail(std::string_view expected) override;
    void push(std::string_view key) override {
        // Remembers the length before the step, so pop() can cut the tail back without parsing it.
        // With the tail at "/1", pushing "x" stores 2 and gives "/1/x"; pop() returns to "/1".
        marks_.push_back(tail_.size());
        appendPointerKey(tail_, key);
    }
    void push(size_t index) override {
        marks_.push_back(tail_.size());
        tail_ += '/';
        tail_ += std::to_string(index);
    }
    void pop() override {
        if (marks_.empty())
            return;
        tail_.resize(marks_.back());
        marks_.pop_back();
    }
    void defer(std::string path, std::function<std::string(SceneObject*)> assign) override {
        // The place and the holder are taken now, because the next begin() overwrites both.
        deferred_.push_back({here(), std::move(path), holder_, std::move(assign)});
    }
    std::shared_ptr<Asset> asset(std::string_view name) override;

  private:
    void problem(const Origin& at, std::string message);
    void add(SceneProblem p);
    // Must run before each codec read. It drops what the previous field left behind: a tail from
    // it would put problems in the wrong place, and an asset name from it could be blamed for a
    // failure that has nothing to do with it.
    void begin(const Origin& at, SceneObject* holder) {
        field_ = at;
        tail_.clear();
        marks_.clear();
        holder_ = holder;
        lastAsset_.clear();
    }
    // The value being read: the field and what the codec pushed below it.
    Origin here() {
        // Without pushed steps the field's own origin will do, which spares the tree a copied
        // string.
        if (tail_.empty())
            return field_;
        return {field_.file, &paths_, paths_.tail(field_.node, tail_)};
    }
    template <class T>
    void readValue(T& out, const Json& j, const Origin& at) {
        // These values are read while the plan is made, before there is an object, so there is no
        // holder to pass.
        begin(at, nullptr);
        FieldCodec<T>::read(out, j, *this);
    }

    void declare(const SourceFile& file, bool isScene);
    void declareAssets(const Json& list, const Origin& at);
    void declareTemplates(const Json& map, const Origin& at);
    void readAssetFields();
    const ObjectPlan* expandTemplate(const std::string& name, TemplateDef& def, const Origin& use,
                                     int depth);
    bool plan(const Origin& at, size_t objects, size_t components);
    bool expandObject(const Json& j, const Origin& at, int depth, ObjectPlan& out);
    bool readObjectProperty(std::string_view key, const Json& value, const Origin& at,
                            ObjectPlan& out);
    bool readObjectProperty(ObjectKey key, const Json& value, const Origin& at, ObjectPlan& out);
    // A string kept as a view into the parsed file; the same check as a string field's.
    void readText(std::string_view& out, const Json& j, const Origin& at) {
        if (!j.is_string())
            return problem(at, "expected a string");
        // A reference to the string inside the JSON value; a copy made here would be gone before
        // the view is used.
        out = j.get_ref<const std::string&>();
    }
    void readComponents(const Json& list, const Origin& at, ObjectPlan& out);
    void applySet(const Json& set, const Origin& at, std::string_view templateName,
                  ObjectPlan& out);
    SceneObject& build(const ObjectPlan& plan, SceneObject* parent, int scene);
    void checkUnusedTemplates(int scene);
    void resolveDeferred(int scene);
    SceneObject* resolvePath(const std::string& path, SceneObject* holder, std::string& why);

    // First, so that it outlives every plan.
    std::pmr::monotonic_buffer_resource arena_;
    PlanAllocator plans_{&arena_};

    World& world_;
    const ParsedScene& parsed_;
    SceneProblems& problems_;
    // The text of the problems already reported. A template's bad value is read again for each
    // instance that copies it, and this keeps it to one message.
    std::unordered_set<std::string> seen_;
    size_t found_ = 0;  // problems of this scene

    // Null when the scene has no usable "objects" array; the scene is then built without roots.
    const Json* objects_ = nullptr;
    Origin objectsOrigin_;
    std::map<std::string, TemplateDef, std::less<>> templates_;
    // The templates in the order they were declared, which the map, sorted by name, does not keep.
    std::vector<std::string> templateOrder_;
    // The templates being expanded at this moment, outermost first. It names the members of a
    // cycle and bounds the nesting.
    std::vector<std::string> expanding_;
    std::vector<AssetDef> assets_;
    // Holds positions in assets_ rather than pointers, which would go stale as that vector grows.
    std::map<std::string, size_t, std::less<>> assetIndex_;
    std::vector<Deferred> deferred_;
    std::unordered_map<std::string_view, std::vector<SceneObject*>> rootsByName_;
    std::string sceneName_;

    PathTree paths_;

    // Field reading state: the field's origin, and below it the path the codec pushed.
    Origin field_;
    std::string tail_;
    std::vector<size_t> marks_;
    SceneObject* holder_ = nullptr;
    int hints_ = kMaxHints;
    // Objects and components planned so far, template plans and every copy included.
    size_t plannedObjects_ = 0;
    size_t plannedComponents_ = 0;
    bool overBudget_ = false;
    std::string lastAsset_;      // the asset name last asked for, for a clearer failure
    std::string lastAssetTail_;  // where it was asked for, below the field
    std::string lastAssetKind_;     // its kind, "" when undeclared
};

// An origin without a file falls back to the name of the scene file, so a problem is not left
// without one.
void SceneBuilder::problem(const Origin& at, std::string message) {
    add({at.file ? at.file->name : parsed_.file, at.pointer(), std::move(message)});
}

// Only new problems raise found_. It counts this builder's problems alone, so those the caller's
// list held beforehand cannot make this scene fail.
void SceneBuilder::add(SceneProblem p) {
    if (!seen_.insert(p.toString()).second)
        return;
    problems_.push_back(std::move(p));
    ++found_;
}

void SceneBuilder::fail(std::string_view expected) {
    std::string message = "expected " + std::string(expected);
    // If the codec asked for an asset at this very place, the failure is explained by it. An empty
    // kind means that no such asset is declared; otherwise the asset exists and was not accepted,
    // and the message gives its kind. The tail is compared so that an asset asked for at one
    // element is not blamed for a fault at another.
    if (!lastAsset_.empty() && lastAssetTail_ == tail_) {
        if (lastAssetKind_.empty()) {
            std::vector<std::string> names;
            for (const auto& a : assets_)
                names.push_back(a.asset->name());
            message = "unknown asset " + inQuotes(lastAsset_) + suggestion(lastAsset_, names, hints_) +
                      "; " + message;
        } else {
            message = "asset " + inQuotes(lastAsset_) + " is a " + lastAssetKind_ + "; " + message;
        }
        // Used up, so a second failure in the same field does not mention it again.
        lastAsset_.clear();
    }
    problem(here(), std::move(message));
}

std::shared_ptr<Asset> SceneBuilder::asset(std::string_view name) {
    // Recorded even when the asset is found: the codec may still turn it down for its kind, and
    // fail() then needs the name, place and kind.
    lastAsset_ = name;
    lastAssetTail_ = tail_;
    auto it = assetIndex_.find(name);
    if (it == assetIndex_.end()) {
        lastAssetKind_.clear();
        return nullptr;
    }
    const AssetDef& def = assets_[it->second];
    lastAssetKind_ = def.type->name();
    return def.asset;
}

// --- declare ---

void SceneBuilder::declare(const SourceFile& file, bool isScene) {
    const Origin root{&file, &paths_, PathTree::kRoot};
    const Json& j = file.json;
    if (!j.is_object()) {
        problem(root,
                isScene
                    ? "expected an object with \"objects\" (and \"name\", \"imports\", \"assets\", "
                      "\"templates\" as needed)"
                    : "expected an object with \"imports\", \"assets\" or \"templates\"");
        return;
    }
    // An imported file may not have "name" or "objects", so either key in it is reported as
    // unknown.
    const std::vector<std::string> allowed =
        isScene ? std::vector<std::string>{"name", "imports", "assets", "templates", "objects"}
                : std::vector<std::string>{"imports", "assets", "templates"};
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const Origin at = root / key;
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            problem(at, "unknown key " + inQuotes(key) + suggestion(key, allowed, hints_) +
                            "; expected one of " + listOf(allowed) +
                            (isScene ? "" : " (an imported file brings assets and templates)"));
        } else if (key == "name") {
            // With a name given by the caller the file has to agree with it; without one the
            // file's own name is taken.
            if (!it->is_string()) {
                problem(at, "expected the scene's name (a string)");
            } else if (!sceneName_.empty() && it->get<std::string>() != sceneName_) {
                problem(at, "expected " + inQuotes(sceneName_) +
                                ", the name the build list gives this scene");
            } else {
                sceneName_ = it->get<std::string>();
            }
        } else if (key == "assets") {
            declareAssets(*it, at);
        } else if (key == "templates") {
            declareTemplates(*it, at);
        } else if (key == "objects") {
            if (!it->is_array()) {
                problem(at, "expected an array of objects");
            } else {
                // Only noted here. The objects are expanded after all files are declared, so they
                // may use templates from any of them, whatever order the keys come in.
                objects_ = &*it;
                objectsOrigin_ = at;
            }
        }
        // "imports" were followed while parsing.
    }
}

void SceneBuilder::declareAssets(const Json& list, const Origin& at) {
    if (!list.is_array())
        return problem(at, "expected an array of assets");
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& a = list[i];
        const Origin ai = at / i;
        if (!a.is_object()) {
            problem(ai, "expected an asset: an object with \"name\" and \"kind\"");
            continue;
        }
        auto name = a.find("name");
        auto kind = a.find("kind");
        if (name == a.end() || !name->is_string() || name->get<std::string>().empty()) {
            // A missing key is reported at the asset, since there is no value to point to; a bad
            // one is reported at the key itself.
            problem(name == a.end() ? ai : ai / "name",
                    "expected the asset's name (a non-empty string)");
            continue;
        }
        if (kind == a.end() || !kind->is_string()) {
            problem(kind == a.end() ? ai : ai / "kind", "expected the asset's kind (a string)");
            continue;
        }
        const std::string& kindName = kind->get_ref<const std::string&>();
        const AssetType* type = AssetRegistry::global().find(kindName);
        if (!type) {
            std::vector<std::string> kinds;
            for (const AssetType* t : AssetRegistry::global().all())
                kinds.push_back(t->name());
            problem(ai / "kind", "unknown asset kind " + inQuotes(kindName) +
                                     suggestion(kindName, kinds, hints_) +
                                     "; expected one of: " + listOf(kinds));
            continue;
        }
        const std::string& assetName = name->get_ref<const std::string&>();
        // The index is shared by the imports and the scene, so names must be unique across all of
        // them. The first declaration stays and later ones are skipped.
        if (auto it = assetIndex_.find(assetName); it != assetIndex_.end()) {
            const Origin& first = assets_[it->second].origin;
            problem(ai / "name", "the asset " + inQuotes(assetName) + " is already declared at " +
                                     first.file->name + ": " + first.pointer() +
                                     "; expected unique asset names");
            continue;
        }
        // Must come before the push_back: the size now is the position the new asset is about to
        // get.
        assetIndex_.emplace(assetName, assets_.size());
        assets_.push_back({type->make(assetName), type, &a, ai});
    }
}

void SceneBuilder::declareTemplates(const Json& map, const Origin& at) {
    if (!map.is_object())
        return problem(at, "expected an object of named templates");
    for (auto it = map.begin(); it != map.end(); ++it) {
        const Origin ti = at / it.key();
        // As with assets, one set of names serves all the files, and the first declaration is the
        // one that stays.
        if (auto found = templates_.find(it.key()); found != templates_.end()) {
            const Origin& first = found->second.origin;
            problem(ti, "the template " + inQuotes(it.key()) + " is already declared at " +
                            first.file->name + ": " + first.pointer() +
                            "; expected unique template names");
            continue;
        }
        TemplateDef def(plans_);
        def.body = &*it;
        def.origin = ti;
        templates_.emplace(it.key(), std::move(def));
        templateOrder_.push_back(it.key());
    }
}

void SceneBuilder::readAssetFields() {
    // Runs after every file is declared, so a field can name an asset that comes later in the list
    // or in another file.
    for (AssetDef& def : assets_) {
        for (auto it = def.json->begin(); it != def.json->end(); ++it) {
            const std::string& key = it.key();
            if (key == "name" || key == "kind")
                continue;
            const Origin at = def.origin / key;
            const AssetFieldInfo* field = def.type->field(key);
            if (!field) {
                std::vector<std::string> names;
                for (const auto& f : def.type->fields())
                    names.push_back(f.name);
                problem(at, "unknown field " + inQuotes(key) + " of " + def.type->name() +
                                suggestion(key, names, hints_) + "; expected one of: " + listOf(names));
                continue;
            }
            // An asset belongs to no object, so the holder is null, and resolvePath refuses a
            // relative reference from here.
            begin(at, nullptr);
            field->read(*def.asset, *it, *this);
        }
    }
}

// --- expand ---

const ObjectPlan* SceneBuilder::expandTemplate(const std::string& name, TemplateDef& def,
                                               const Origin& use, int depth) {
    // Each template is expanded on first need and the result reused. A failed one returns null
    // without a new message, as its problem was reported when it failed.
    switch (def.state) {
        case TemplateDef::State::Done:
            return &def.plan;
        case TemplateDef::State::Failed:
            return nullptr;
        case TemplateDef::State::Expanding: {
            std::string cycle;
            // Starts at the repeated name, leaving out templates that merely lead into the loop.
            // If A, B and C are open and C uses B, the message reads "B -> C -> B".
            auto start = std::find(expanding_.begin(), expanding_.end(), name);
            for (auto s = start; s != expanding_.end(); ++s)
                cycle += *s + " -> ";
            problem(use, "template cycle " + cycle + name +
                             "; expected a template that does not contain itself");
            return nullptr;
        }
        case TemplateDef::State::Unexpanded:
            break;
    }
    // Set before the body is expanded: an instance of this template inside itself must find it in
    // this state, or the recursion would not notice the cycle.
    def.state = TemplateDef::State::Expanding;
    expanding_.push_back(name);
    ObjectPlan plan(plans_);
    // Templates expanding inside one another are bounded like objects are, so the
    // expansion cannot recurse without end through bases that add no object level.
    if (expanding_.size() > static_cast<size_t>(kMaxDepth)) {
        problem(use, "templates nested more than " + std::to_string(kMaxDepth) +
                         " deep; expected at most " + std::to_string(kMaxDepth));
        expanding_.pop_back();
        def.state = TemplateDef::State::Failed;
        return nullptr;
    }
    const bool ok = expandObject(*def.body, def.origin, depth, plan);
    expanding_.pop_back();
    if (!ok) {
        def.state = TemplateDef::State::Failed;
        return nullptr;
    }
    // Both plans use the same arena, so the move takes over the vectors' storage instead of
    // copying the tree. On failure this is not reached and the stored plan stays empty.
    def.plan = std::move(plan);
    def.state = TemplateDef::State::Done;
    return &def.plan;
}

bool SceneBuilder::expandObject(const Json& j, const Origin& at, int depth, ObjectPlan& out) {
    // This check stops the recursion itself. The height check at the end of the function is the
    // stricter one: it also sees the levels that a finished template brings with it.
    if (depth > kMaxDepth) {
        problem(at, "objects nested more than " + std::to_string(kMaxDepth) +
                        " deep; expected at most " + std::to_string(kMaxDepth));
        return false;
    }
    if (!j.is_object()) {
        problem(at, "expected an object: a scene object or a template instance");
        return false;
    }
    std::string_view templateName;
    if (auto t = j.find(std::string_view("template")); t != j.end()) {
        if (!t->is_string()) {
            problem(at / "template", "expected a template name (a string)");
            return false;
        }
        templateName = t->get_ref<const std::string&>();
        auto def = templates_.find(templateName);
        if (def == templates_.end()) {
            problem(at / "template",
                    "unknown template " + inQuotes(templateName) +
                        suggestion(templateName, templateOrder_, hints_) +
                        "; expected one of the declared templates: " + listOf(templateOrder_));
            return false;
        }
        // Counted before expansion. An instance inside another template counts too, so a template
        // used only there is checked as part of that one and not built on its own.
        ++def->second.uses;
        const ObjectPlan* base = expandTemplate(def->first, def->second, at / "template", depth);
        // The whole tree is paid for before it is copied: an instance of a template with 5 objects
        // and 8 components takes 5 and 8 from the budgets.
        if (!base || !plan(at, base->objects, base->components_))
            return false;
        out = *base;
    } else {
        if (!j.contains(std::string_view("name"))) {
            // Reported without returning, so the rest of the object is still checked. An instance
            // needs no name of its own, as it starts from the template's.
            problem(at,
                    "missing \"name\"; expected the object's name (or \"template\" for a "
                    "template instance)");
        }
        if (!plan(at, 1, 0))
            return false;
    }
    // Set after the copy above, which brought the template's origin along.
    out.origin = at;
    const bool instance = !templateName.empty();
    const Json* set = nullptr;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string_view key = it.key();
        const ObjectKey kind = objectKey(key);
        if (kind == ObjectKey::Template)
            continue;
        const Origin ka = at / key;
        // For an instance this overwrites the value copied from the template. Components and
        // children, in contrast, are added after the template's own and replace none of them.
        if (readObjectProperty(kind, *it, ka, out))
            continue;
        if (kind == ObjectKey::Components) {
            readComponents(*it, ka, out);
        } else if (kind == ObjectKey::Children) {
            if (!it->is_array()) {
                problem(ka, "expected an array of child objects");
                continue;
            }
            for (size_t i = 0; i < it->size(); ++i) {
                ObjectPlan child(plans_);
                // A child that fails is left out, but its siblings are still expanded so that
                // their problems show up too.
                if (expandObject((*it)[i], ka / i, depth + 1, child)) {
                    // A leaf has height 1, so a child of height 2 makes this object at least 3.
                    // The counts grow along with it, because an instance of this tree is charged
                    // by them.
                    out.height = std::max(out.height, child.height + 1);
                    out.objects += child.objects;
                    out.components_ += child.components_;
                    out.children.push_back(std::move(child));
                }
            }
        } else if (kind == ObjectKey::Set && instance) {
            // Only remembered here. Applied after the loop, the overrides also reach components
            // and children that the instance adds itself, wherever "set" stands among the keys.
            set = &*it;
        } else {
            std::vector<std::string> keys = kObjectKeys;
            if (instance) {
                keys.insert(keys.begin(), "template");
                keys.push_back("set");
            }
            problem(ka, "unknown key " + inQuotes(key) + suggestion(key, keys, hints_) +
                            "; expected one of " + listOf(keys) +
                            (instance ? " in a template instance"
                                      : " (or \"template\" for an instance)"));
        }
    }
    if (set)
        applySet(*set, at / "set", templateName, out);
    // Counted on the finished tree, so the objects a template brings count too.
    if (out.height > kMaxDepth) {
        problem(at, "objects nested more than " + std::to_string(kMaxDepth) +
                        " deep here, counting those that templates bring; expected at most " +
                        std::to_string(kMaxDepth));
        return false;
    }
    return true;
}

// Every object and component planned counts against the scene's budget before it is
// made, so a few lines of templates that instance each other cannot grow without end.
bool SceneBuilder::plan(const Origin& at, size_t objects, size_t components) {
    // The first overrun is reported and later ones fail quietly, or every remaining object would
    // repeat the message.
    if (overBudget_)
        return false;
    // Written as a subtraction so that a huge count cannot overflow a sum. The counters never
    // exceed their limits, so the subtraction cannot wrap either.
    if (objects <= kMaxSceneObjects - plannedObjects_ &&
        components <= kMaxSceneComponents - plannedComponents_) {
        plannedObjects_ += objects;
        plannedComponents_ += components;
        return true;
    }
    overBudget_ = true;
    problem(at, "the scene grows past " + std::to_string(kMaxSceneObjects) + " objects or " +
                    std::to_string(kMaxSceneComponents) +
                    " components here, counting every template instance; expected at most that");
    return false;
}

// For override keys, where the property arrives as text and not yet as an ObjectKey.
bool SceneBuilder::readObjectProperty(std::string_view key, const Json& value, const Origin& at,
                                      ObjectPlan& out) {
    return readObjectProperty(objectKey(key), value, at, out);
}

// The result tells whether the key is an object property, not whether its value was good: a bad
// value is reported and still returns true. False leaves the key to the caller.
bool SceneBuilder::readObjectProperty(ObjectKey key, const Json& value, const Origin& at,
                                      ObjectPlan& out) {
    switch (key) {
        case ObjectKey::Name:
            readText(out.name, value, at);
            break;
        case ObjectKey::Tag:
            readText(out.tag, value, at);
            break;
        case ObjectKey::Active:
            readValue(out.active, value, at);
            break;
        case ObjectKey::Position:
            readValue(out.position, value, at);
            break;
        case ObjectKey::Rotation:
            readValue(out.rotation, value, at);
            break;
        case ObjectKey::Scale:
            readValue(out.scale, value, at);
            break;
        case ObjectKey::KeepAcrossLoads:
            readValue(out.keep, value, at);
            out.keepOrigin = at;
            break;
        default:
            return false;
    }
    return true;
}

void SceneBuilder::readComponents(const Json& list, const Origin& at, ObjectPlan& out) {
    if (!list.is_array())
        return problem(at, "expected an array of components");
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& c = list[i];
        const Origin ci = at / i;
        if (!c.is_object()) {
            problem(ci, "expected a component: an object with \"type\"");
            continue;
        }
        auto type = c.find(std::string_view("type"));
        if (type == c.end() || !type->is_string()) {
            problem(type == c.end() ? ci : ci / "type",
                    "expected the component's type name (a string)");
            continue;
        }
        const std::string& typeName = type->get_ref<const std::string&>();
        const TypeInfo* info = TypeRegistry::global().find(typeName);
        if (!info) {
            std::vector<std::string> names;
            for (const TypeInfo* t : TypeRegistry::global().all())
                names.push_back(t->name());
            problem(ci / "type", "unknown component type " + inQuotes(typeName) +
                                     suggestion(typeName, names, hints_) +
                                     "; expected a registered component type");
            continue;
        }
        // Over budget, the rest of the list is given up, since no later component could be planned
        // either.
        if (!this->plan(ci, 0, 1))
            return;
        ++out.components_;
        ComponentPlan plan(plans_);
        plan.type = info;
        plan.origin = ci;
        plan.fields.reserve(c.size() - 1);
        for (auto it = c.begin(); it != c.end(); ++it) {
            const std::string_view key = it.key();
            if (key == "type")
                continue;
            const Origin ka = ci / key;
            if (key == "enabled") {
                // Read at once, as it is part of the plan and not a registered field; "set" can
                // still change it afterwards.
                readValue(plan.enabled, *it, ka);
            } else if (const FieldInfo* field = info->field(key)) {
                // Noted but not read. If an instance overrides the field, this value is not read
                // for that instance.
                plan.fields.push_back({field, &*it, ka});
            } else {
                problem(ka, unknownField(*info, key, hints_));
            }
        }
        out.components.push_back(std::move(plan));
    }
}

// Override keys: "[ChildPath/]Component.field", "[ChildPath/]Component[n].field" (the
// n-th component of that type, from 0), "[ChildPath/]Component.enabled" and
// "[ChildPath/].property" for an object property of the child (name, tag, active,
// position, rotation, scale).
void SceneBuilder::applySet(const Json& set, const Origin& at, std::string_view templateName,
                            ObjectPlan& out) {
    if (!set.is_object()) {
        return problem(at,
                       "expected an object of \"[ChildPath/]Component.field\": value overrides");
    }
    for (auto it = set.begin(); it != set.end(); ++it) {
        const std::string& key = it.key();
        const Origin ka = at / key;
        // Splits at the last slash: "Body/Lamp/Light.color" gives the path "Body/Lamp" and the
        // selector "Light.color", which the dot then splits into the type "Light" and the field
        // "color".
        const size_t slash = key.rfind('/');
        const std::string_view objectPath = slash == std::string::npos
                                                ? std::string_view{}
                                                : std::string_view(key).substr(0, slash);
        const std::string_view selector = slash == std::string::npos
                                              ? std::string_view(key)
                                              : std::string_view(key).substr(slash + 1);
        const size_t dot = selector.find('.');
        if (dot == std::string_view::npos || dot + 1 == selector.size()) {
            problem(ka,
                    "expected a key \"[ChildPath/]Component.field\" or \"[ChildPath/].property\"");
            continue;
        }
        // Starts at the instance's own copy of the tree, so overrides do not touch the template or
        // its other instances.
        ObjectPlan* target = &out;
        for (size_t start = 0; target && start < objectPath.size();) {
            size_t end = objectPath.find('/', start);
            if (end == std::string_view::npos)
                end = objectPath.size();
            const std::string_view part = objectPath.substr(start, end - start);
            // Looks at direct children only and takes the first with that name, so a later sibling
            // of the same name cannot be reached by an override.
            auto child = std::find_if(target->children.begin(), target->children.end(),
                                      [&](const ObjectPlan& c) { return c.name == part; });
            target = child == target->children.end() ? nullptr : &*child;
            start = end + 1;
        }
        if (!target) {
            problem(ka, "the template " + inQuotes(templateName) + " has no child " +
                            inQuotes(objectPath) +
                            "; expected a path of child names below the instance");
            continue;
        }
        std::string_view typeName = selector.substr(0, dot);
        const std::string_view member = selector.substr(dot + 1);
        // Nothing before the dot, as in "Lamp/.position", means a property of the object itself.
        if (typeName.empty()) {
            // "keepAcrossLoads" is excluded first because readObjectProperty would accept it,
            // though it is not among the properties that can be overridden.
            if (member == "keepAcrossLoads" || !readObjectProperty(member, *it, ka, *target)) {
                problem(ka, "unknown object property " + inQuotes(member) +
                                "; expected name, tag, active, position, rotation or scale");
            }
            continue;
        }
        size_t nth = 0;
        if (const size_t bracket = typeName.find('['); bracket != std::string_view::npos) {
            // In "Light[2]" the bracket is at 5 and the size is 8, so one character is taken: "2".
            const std::string_view digits =
                typeName.substr(bracket + 1, typeName.size() - bracket - 2);
            // At most six digits, so that stoul below can neither overflow nor throw.
            if (typeName.back() != ']' || digits.empty() || digits.size() > 6 ||
                !std::all_of(digits.begin(), digits.end(),
                             [](char c) { return c >= '0' && c <= '9'; })) {
                problem(ka, "expected \"Component[n]\" with n a component number from 0");
                continue;
            }
            nth = std::stoul(std::string(digits));
            typeName = typeName.substr(0, bracket);
        }
        ComponentPlan* component = nullptr;
        for (ComponentPlan& c : target->components) {
            // The order of the two tests matters: nth goes down only on a component of the right
            // type. For "Light[1]" the first Light lowers it from 1 to 0 and the second is the
            // match.
            if (c.type->name() == typeName && nth-- == 0) {
                component = &c;
                break;
            }
        }
        if (!component) {
            std::string where = objectPath.empty() ? "the instance" : inQuotes(objectPath);
            problem(ka, where + " of template " + inQuotes(templateName) + " has no " +
                            std::string(selector.substr(0, dot)) +
                            " component; expected a component it has");
            continue;
        }
        if (member == "enabled") {
            readValue(component->enabled, *it, ka);
            continue;
        }
        const FieldInfo* field = component->type->field(member);
        if (!field) {
            problem(ka, unknownField(*component->type, member, hints_));
            continue;
        }
        // Replaces the planned value instead of adding a second one, so the field is read once and
        // a value that has been overridden raises no problem.
        auto existing = std::find_if(component->fields.begin(), component->fields.end(),
                                     [&](const FieldPlan& f) { return f.info == field; });
        if (existing != component->fields.end()) {
            *existing = {field, &*it, ka};
        } else {
            component->fields.push_back({field, &*it, ka});
        }
    }
}

// --- build ---

SceneObject& SceneBuilder::build(const ObjectPlan& plan, SceneObject* parent, int scene) {
    // Roots stay inactive until activation; children keep their own flags.
    SceneObject& o =
        world_.createObject(std::string(plan.name), parent, parent ? plan.active : false, scene);
    if (plan.tag != "Untagged")
        o.setTag(std::string(plan.tag));
    Transform& t = o.transform();
    t.setLocalPosition(plan.position);
    t.setLocalRotation(plan.rotation);
    t.setLocalScale(plan.scale);
    // Reported here and not while expanding, because the same plan may serve as a root in one
    // place and as a child in another.
    if (plan.keep && parent) {
        problem(plan.keepOrigin,
                "\"keepAcrossLoads\" on a child object; expected it on a root of the scene only");
    }
    for (const ComponentPlan& cs : plan.components) {
        Component& c = cs.type->addTo(o);
        if (!cs.enabled)
            c.setEnabled(false);
        for (const FieldPlan& f : cs.fields) {
            // Gives the codec the object being built as holder; a relative reference in this field
            // later starts from it.
            begin(f.origin, &o);
            f.info->read(c, *f.value, *this);
        }
    }
    // The recursion is bounded: expandObject has refused trees higher than kMaxDepth.
    for (const ObjectPlan& child : plan.children)
        build(child, &o, scene);
    return o;
}

// A template no instance uses still has its values checked: it is built once and
// dropped again. Its references are not resolved, as they only mean something from an
// instance.
void SceneBuilder::checkUnusedTemplates(int scene) {
    for (const std::string& name : templateOrder_) {
        const TemplateDef& def = templates_.find(name)->second;
        // A failed template is skipped, as its problem is already reported and its plan was never
        // filled.
        if (def.uses > 0 || def.state != TemplateDef::State::Done)
            continue;
        const size_t references = deferred_.size();
        SceneObject& probe = build(def.plan, nullptr, scene);
        // Must happen before the probe is destroyed, as these references hold pointers to its
        // objects. Only those added since the probe was begun are removed; the scene's own stay.
        deferred_.erase(deferred_.begin() + static_cast<std::ptrdiff_t>(references),
                        deferred_.end());
        world_.destroyImmediate(probe);
    }
}

// Finds the object a reference names, or returns null with the reason in `why`. A path starting
// with "." or ".." walks from the holder, one with a leading slash looks among the objects kept
// across loads and then in this scene, and any other looks in this scene only.
SceneObject* SceneBuilder::resolvePath(const std::string& path, SceneObject* holder,
                                       std::string& why) {
    if (path.empty()) {
        why = "an empty reference; expected an object path, or null for none";
        return nullptr;
    }
    auto split = [](std::string_view s, auto&& visit) {
        // Runs up to and including the size, so "a/" is visited as "a" and then an empty part. The
        // relative walk skips empty parts.
        for (size_t start = 0; start <= s.size();) {
            size_t end = s.find('/', start);
            if (end == std::string_view::npos)
                end = s.size();
            if (!visit(s.substr(start, end - start)))
                return false;
            start = end + 1;
        }
        return true;
    };
    const bool relative =
        path == "." || path == ".." || path.starts_with("./") || path.starts_with("../");
    if (relative) {
        if (!holder) {
            why = "reference " + inQuotes(path) +
                  " is relative, but an asset has no object to start from; expected an absolute "
                  "object path";
            return nullptr;
        }
        SceneObject* current = holder;
        const bool ok = split(path, [&](std::string_view part) {
            if (part == "." || part.empty())
                return true;
            // From an object "Lamp" below "Room", "../Door" goes up to "Room" and then looks for
            // "Door". Going above a root gives null, which ends the walk as a failure.
            if (part == "..") {
                current = current->parent();
                return current != nullptr;
            }
            current = current->find(part);
            return current != nullptr;
        });
        if (!ok) {
            why = "reference " + inQuotes(path) + " from " + inQuotes(holder->path()) +
                  " names no object; expected a path to an existing object of this scene, relative "
                  "to the object "
                  "holding the field";
            return nullptr;
        }
        return current;
    }
    auto findFrom = [](const std::vector<SceneObject*>& roots, std::string_view p) -> SceneObject* {
        const size_t slash = p.find('/');
        const std::string_view rest =
            slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
        // A path that ends right after the root's slash, such as "Room/", is refused rather than
        // taken as "Room".
        if (slash != std::string_view::npos && rest.empty())
            return nullptr;
        // Roots may share a name, so each is tried in turn until one has the rest of the path.
        for (SceneObject* root : roots) {
            if (SceneObject* found = root->find(rest))
                return found;
        }
        return nullptr;
    };
    const bool anyScene = path.front() == '/';
    const std::string_view p = anyScene ? std::string_view(path).substr(1) : std::string_view(path);
    const std::string_view rootName = p.substr(0, p.find('/'));
    if (anyScene) {
        std::vector<SceneObject*> survivors;
        for (const auto& root : world_.scene(World::kPersistentScene)->roots) {
            if (root->name() == rootName)
                survivors.push_back(root.get());
        }
        // A kept object wins over one of this scene with the same path; only if none fits does the
        // search go on below.
        if (SceneObject* found = findFrom(survivors, p))
            return found;
    }
    if (auto it = rootsByName_.find(rootName); it != rootsByName_.end()) {
        if (SceneObject* found = findFrom(it->second, p))
            return found;
    }
    why = "reference " + inQuotes(path) +
          (anyScene ? " names no object kept across loads nor in this scene"
                    : " names no object of this scene") +
          "; expected the path of an existing object";
    return nullptr;
}

void SceneBuilder::resolveDeferred(int scene) {
    // Grouped by name once, so each reference looks only at roots with the right name. Unused
    // templates have been built and destroyed by now, so none of their probes is listed.
    for (const auto& root : world_.scene(scene)->roots)
        rootsByName_[root->name()].push_back(root.get());
    for (Deferred& d : deferred_) {
        std::string why;
        SceneObject* target = resolvePath(d.path, d.holder, why);
        if (!target) {
            problem(d.origin, std::move(why));
            continue;
        }
        // The field's side has the last word: the object exists, but it may not be what the field
        // can hold.
        const std::string expected = d.assign(target);
        if (!expected.empty()) {
            problem(d.origin, "reference " + inQuotes(d.path) + " names " +
                                  inQuotes(target->path()) + "; expected " + expected);
        }
    }
}

bool SceneBuilder::stage(const StageOptions& options, StagedScene& out) {
    // Problems from parsing go through add() as well, so they count towards refusing the scene.
    // Staging still goes on when there is a scene to work with, to report as much as possible in
    // one go.
    for (const SceneProblem& p : parsed_.problems)
        add(p);
    if (!parsed_.scene)
        return false;
    sceneName_ = options.name;
    // Imports come before the scene, so when both declare the same name the problem points at the
    // scene's declaration.
    for (const auto& file : parsed_.imports)
        declare(*file, false);
    declare(*parsed_.scene, true);
    readAssetFields();
    // Expands every template, even those without an instance, so their mistakes are reported too.
    // One already expanded inside another returns at once.
    for (const std::string& name : templateOrder_) {
        TemplateDef& def = templates_.find(name)->second;
        expandTemplate(name, def, def.origin, 0);
    }
    auto& roots = *plans_.new_object<std::pmr::vector<ObjectPlan>>();
    if (objects_) {
        // Reserved up front because the arena does not take back the blocks a growing vector
        // leaves behind.
        roots.reserve(objects_->size());
        for (size_t i = 0; i < objects_->size(); ++i) {
            ObjectPlan plan(plans_);
            if (expandObject((*objects_)[i], objectsOrigin_ / i, 0, plan))
                roots.push_back(std::move(plan));
        }
    }
    // The last resort for a name: "scenes/splash.json" gives "splash".
    if (sceneName_.empty())
        sceneName_ = std::filesystem::path(parsed_.file).stem().string();

    // Made even when problems are already known, since building reads the field values and so
    // finds the rest. The scene is unloaded below if anything was wrong.
    const int handle = world_.createScene(sceneName_, options.buildIndex);
    std::vector<StagedScene::Root> built;
    built.reserve(roots.size());
    try {
        for (const ObjectPlan& plan : roots)
            built.push_back({&build(plan, nullptr, handle), plan.active, plan.keep});
        checkUnusedTemplates(handle);
        resolveDeferred(handle);
    } catch (const std::exception& e) {
        // An exception becomes a problem like any other, so the half-built scene is removed by the
        // check below.
        problem(Origin{parsed_.scene.get()},
                std::string("building the scene failed: ") + e.what());
    }
    // The references point at objects of the new scene, so they are dropped before it may be
    // unloaded.
    deferred_.clear();
    if (found_ > 0) {
        world_.unloadScene(handle);
        return false;
    }
    std::vector<std::shared_ptr<Asset>> assets;
    assets.reserve(assets_.size());
    for (const AssetDef& def : assets_)
        assets.push_back(def.asset);
    world_.setSceneAssets(handle, std::move(assets));
    // The result is filled in only here, so a refused scene leaves it as the caller passed it.
    out.handle = handle;
    out.name = sceneName_;
    out.buildIndex = options.buildIndex;
    out.roots = std::move(built);
    return true;
}

}  // namespace

bool stageScene(World& world, const ParsedScene& parsed, const StageOptions& options,
                StagedScene& staged, SceneProblems& problems) {
    // Cleared first, so that after a failure the caller does not hold the handle of an earlier
    // scene.
    staged = {};
    return SceneBuilder(world, parsed, problems).stage(options, staged);
}

// Unloads a scene that was staged but not wanted. The persistent scene is never unloaded here,
// whatever the handle says, and the cleared result makes it hard to use the old handle by mistake.
void discardStagedScene(World& world, StagedScene& staged) {
    if (staged.handle >= 0 && staged.handle != World::kPersistentScene)
        world.unloadScene(staged.handle);
    staged = {};
}

// Makes the staged scene the running one. The other scenes go first, except the persistent one;
// then the new scene becomes the active one, and only then are its roots switched on. A handle
// that names no scene does nothing, so the running scenes stay.
void activateStagedScene(World& world, StagedScene& staged) {
    if (staged.handle < 0 || !world.scene(staged.handle))
        return;
    for (int handle : world.loadedScenes()) {
        if (handle != World::kPersistentScene && handle != staged.handle)
            world.unloadScene(handle);
    }
    world.setActiveScene(staged.handle);
    // A loop of its own, so that every root to be kept is marked before any object is switched on.
    // An object that no longer exists gives null and is passed over.
    for (const auto& root : staged.roots) {
        if (SceneObject* o = root.object.get(); o && root.keepAcrossLoads)
            world.keepAcrossLoads(*o);
    }
    for (const auto& root : staged.roots) {
        if (SceneObject* o = root.object.get())
            o->setActive(root.active);
    }
}

// Parses, stages and activates in one call. The running scenes are unloaded only by the
// activation, so a file that fails to stage leaves them as they were. Problems from parsing need
// no merging here, as staging adds them to the returned list.
SceneProblems loadSceneFile(World& world, const DataDir& dir, std::string_view file,
                            const StageOptions& options) {
    SceneProblems problems;
    const ParsedScene parsed = parseScene(dir, file);
    StagedScene staged;
    if (stageScene(world, parsed, options, staged, problems))
        activateStagedScene(world, staged);
    return problems;
}

}  // namespace cb
