/*
 * Exercises saving and loading NV parameters as XML: a CNVFile creates or opens the single
 * document behind CNVXmlDoc::instance(), objects write into or read from its root, and
 * nvSaveXmlDocument puts it on a temporary drive where the bytes can be compared. A successful
 * save closes the document. Opening another on the same thread closes the former one, while
 * another thread waits, so the order and scope of the CNVFile objects matter. The load mode is a
 * global that the fixture resets after each test.
 */
#include "nv/NVXmlDoc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "api/cpi/ParamTypes.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/fileapi.h"
#include "tests/support/TestSupport.h"

namespace {

// A stored object with one parameter of each written type, a list and a
// sub-object.
class CTestObject : public CXmlStateIface {
public:
    // The name becomes the element name and the id its ID attribute; a load must use the same pair
    // to find the element again.
    CTestObject(std::string name, std::string id) : mName(std::move(name)), mID(std::move(id)) {}
    virtual ~CTestObject() = default;
    const std::string& getTypeName() const { return mName; }
    const std::string& getIDText() const { return mID; }

    // The calls fix the order of elements that the golden file expects. A parameter at its default
    // leaves no element, so an untouched Level of 7 is absent from the saved SysOptions.
    void writeXml(CNVXmlNodeRef element) override
    {
        writeBoolParamXML(element, mBool);
        writeInt16ParamXML(element, mInt16);
        writeUInt16ParamXML(element, mUInt16);
        writeUInt32ParamXML(element, mUInt32);
        writeFloatParamXML(element, mFloat);
        if (mItems > 0) {
            // The empty second field means no ID attribute. The list must be written before its
            // items, because xmlWriteList supplies the list.node they are added under.
            ListXML list{"Names", "", mItems, std::to_string(mItems), {}};
            xmlWriteList(element, list);
            // Item IDs count from 1, so two items get the IDs 1 and 2.
            for (uint16_t i = 1; i <= mItems; ++i) {
                ListNodeXML item{"Item", std::to_string(i), i, {}};
                xmlWriteListNode(list.node, item);
                SimpleStringXML text{"Text", "name " + std::to_string(i), false};
                xmlWriteSimpleString(item.node, text);
            }
        }
        if (mChild != nullptr) {
            xmlBeginObject(element, *mChild);
        }
    }
    // The written list is not read back here; the golden test selects its items directly. The
    // sub-object is looked up only if mChild was set before the load.
    void readXml(CNVXmlNodeRef element) override
    {
        readBoolParamXML(element, mBool);
        readInt16ParamXML(element, mInt16);
        readUInt16ParamXML(element, mUInt16);
        readUInt32ParamXML(element, mUInt32);
        readFloatParamXML(element, mFloat);
        if (mChild != nullptr) {
            xmlFindObject(element, *mChild);
        }
    }

    std::string mName;
    std::string mID;
    // Each parameter carries its default, the numeric ones also a minimum and maximum. Level and
    // Gain have defaults other than zero, so a reset to default can be told from a plain zeroing.
    CParamBool mBool{4001, false, false, "Enable"};
    CParamInt16 mInt16{4002, false, 0, -32768, 32767, "Offset"};
    CParamUInt16 mUInt16{4003, false, 7, 0, 1000, "Level"};
    CParamUInt32 mUInt32{4004, false, 0, 0, 0xFFFFFFFFu, "Mask"};
    CParamFloat mFloat{4005, false, 0.5f, 0.0f, 1000.0f, "Gain"};
    // Zero writes no List element at all.
    uint16_t mItems = 0;
    // Not owned: the pointed-to object must outlive the save or load that goes through this one.
    CTestObject* mChild = nullptr;
};

class NVXmlDocTest : public ::testing::Test {
protected:
    // The saves below go into this directory, and a save into a directory that does not exist
    // fails.
    void SetUp() override { CreateDirectoryA("C:\\NV", nullptr); }
    // The load mode is global, so a row that sets it to 1 would otherwise change the
    // missing-object result of later tests.
    void TearDown() override { gNVLoadMode = 0; }

    // Stands in for the C: drive: what is saved as C:\NV\SysSrc.zve is read back as NV/SysSrc.zve.
    testsupport::TempDrive drive;
};

TEST_F(NVXmlDocTest, GoldenFileByteForByte)
{
    CTestObject top("SysOptions", "1");
    top.mBool.set(true);
    top.mInt16.set(-32768);
    top.mUInt32.set(0xFFFFFFFFu);
    // Written with six decimals as 0.333333, so the exact third does not survive the trip.
    top.mFloat.set(1.0f / 3.0f);
    top.mItems = 2;
    CTestObject empty("Empty", "2");  // every value a default: removed,
    CTestObject emptier("Emptier", "3");  // and so is the chain above it
    empty.mChild = &emptier;
    top.mChild = &empty;
    CTestObject bare("Bare", "4");
    bare.mUInt16.set(1000);

    {
        CNVFile file(0);
        ASSERT_FALSE(file.getRoot().isNull());
        xmlBeginObject(file.getRoot(), top);
        xmlBeginObject(file.getRoot(), bare);
        // A list without items keeps its element, unlike an object without values. With empty
        // count text, the Count attribute is left out too.
        ListXML emptyList{"Empty", "L1", 0, "", {}};
        xmlWriteList(file.getRoot(), emptyList);
        ASSERT_TRUE(nvSaveXmlDocument("C:\\NV\\SysSrc.zve"));
        // The successful save has already closed the document, although file is still in scope.
        EXPECT_FALSE(CNVXmlDoc::instance().isOpen());
    }
    EXPECT_EQ(drive.read("NV/SysSrc.zve"),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n"
              "<SystemConfig xmlns=\"urn:nv.example.org:SOLVANE:nv:V1.5.3\">\n"
              "<SysOptions ID=\"1\" nType=\"obj\">\n"
              "<param name=\"Enable\" datatype=\"Bool\">true</param>\n"
              "<param name=\"Offset\" datatype=\"Int16\">-32768</param>\n"
              "<param name=\"Mask\" datatype=\"UInt32\">-1</param>\n"
              "<param name=\"Gain\" datatype=\"Float\">0.333333</param>\n"
              "<List Name=\"Names\" Count=\"2\">\n"
              "<Item ID=\"1\">\n<Text>name 1</Text>\n</Item>\n"
              "<Item ID=\"2\">\n<Text>name 2</Text>\n</Item>\n"
              "</List>\n"
              "</SysOptions>\n"
              "<Bare ID=\"4\" nType=\"obj\">\n"
              "<param name=\"Level\" datatype=\"UInt16\">1000</param>\n"
              "</Bare>\n"
              "<List Name=\"Empty\" ID=\"L1\" />\n"
              "</SystemConfig>\n");

    // And back.
    CTestObject again("SysOptions", "1");
    CNVFile file("C:\\NV\\SysSrc.zve");
    EXPECT_EQ(file.getKind(), 0);
    EXPECT_EQ(file.getNamespace(), CNVXmlDoc::kNamespace);
    xmlFindObject(file.getRoot(), again);
    EXPECT_TRUE(again.mBool.get());
    EXPECT_EQ(again.mInt16.get(), -32768);
    EXPECT_EQ(again.mUInt32.get(), 0xFFFFFFFFu);
    // Compared with the written digits, not 1/3: the two differ by about 3.3e-7, some 11 float
    // steps, while EXPECT_FLOAT_EQ allows 4.
    EXPECT_FLOAT_EQ(again.mFloat.get(), 0.333333f);
    CNVXmlNodeSet items;
    // The items lie below SysOptions and its List, so the selection reaches past the direct
    // children of the root.
    ASSERT_TRUE(CNVXmlDoc::instance().selectNodesByPath(file.getRoot(), "Item", items));
    EXPECT_EQ(items.size(), 2u);
    CNVXmlNodeRef second;
    ASSERT_TRUE(items.at(1, second));
    // Positions count from 0, so with two items position 2 is already past the end.
    EXPECT_FALSE(items.at(2, second));
}

// Each row: the text of the "param" elements of an object "O" ID "1" (with
// the load mode), and the values the parameters hold after the load.
struct LoadRule {
    const char* what;
    const char* params;  // null: no "O" element at all
    // Matters here for an absent object: mode 0 leaves its parameters alone, mode 1 sets them to
    // their defaults.
    int loadMode;
    bool enable;
    int16_t offset;
    uint16_t level;
    float gain;
    // Counts only sets made by the load. Falling back to the default changes Offset from 77 to 0
    // yet adds nothing, while a value read from the file adds 1.
    uint32_t setCounts;  // of Offset
};

// A number must first fit the parameter's type and only then is clamped: Level 5000 fits 16 bits
// and becomes 1000, but 65536 and -1 do not fit and give the default 7. Text with a trailing rest,
// such as 12abc, is rejected whole, not read as 12.
const LoadRule kLoadRules[] = {
    {"all present", "<param name='Enable' datatype='Bool'>true</param><param name='Offset'>-5</param>"
                    "<param name='Level'>9</param><param name='Gain'>2.5</param>",
     0, true, -5, 9, 2.5f, 1},
    {"missing means default", "<param name='Level'>9</param>", 0, false, 0, 9, 0.5f, 0},
    {"clamped into range", "<param name='Level'>5000</param><param name='Gain'>-3</param>", 0, false, 0, 1000, 0.0f,
     0},
    {"empty element is missing", "<param name='Offset'/><param name='Enable'></param>", 0, false, 0, 7, 0.5f, 0},
    {"datatype not compared", "<param name='Offset' datatype='Float'>12</param>", 0, false, 12, 7, 0.5f, 1},
    {"first duplicate wins", "<param name='Offset'>1</param><param name='Offset'>2</param>", 0, false, 1, 7, 0.5f, 1},
    {"unparsable is missing",
     "<param name='Enable'>yes</param><param name='Offset'>12abc</param><param name='Level'>-1</param>"
     "<param name='Gain'>nan</param>",
     0, false, 0, 7, 0.5f, 0},
    {"out of the type's range", "<param name='Offset'>32768</param><param name='Level'>65536</param>", 0, false, 0,
     7, 0.5f, 0},
    {"blanks around a number", "<param name='Offset'> 42\n</param>", 0, false, 42, 7, 0.5f, 1},
    {"missing object keeps values", nullptr, 0, true, 77, 3, 4.0f, 0},
    {"missing object, load mode 1", nullptr, 1, false, 0, 7, 0.5f, 0},
};

// A 32-bit word is stored signed; both forms read back as the same bits,
// so files written before the signed form still load.
TEST_F(NVXmlDocTest, UInt32WordsReadInEitherFormAsTheSameBits)
{
    // The accepted span runs from -2147483648 to 4294967295. One step beyond either end, or a
    // doubled sign, counts as missing and gives the default 0.
    const struct {
        const char* text;
        uint32_t bits;
    } cases[] = {
        {"-1", 0xFFFFFFFFu},           {"4294967295", 0xFFFFFFFFu}, {"-2147483648", 0x80000000u},
        {"2147483648", 0x80000000u},   {"16777343", 16777343u},     {"-2147483649", 0u},
        {"4294967296", 0u},            {"--1", 0u},
    };
    for (const auto& c : cases) {
        drive.write("NV/word.xml", std::string("<?xml version='1.0'?><R xmlns='urn:x'><O ID='1' nType='obj'>"
                                               "<param name='Mask' datatype='UInt32'>") +
                                       c.text + "</param></O></R>");
        CTestObject object("O", "1");
        // Neither the default nor an expected result, so a 0 afterwards shows that the load reset
        // the value.
        object.mUInt32.set(5);
        CNVFile file("C:\\NV\\word.xml");
        ASSERT_FALSE(file.getRoot().isNull());
        xmlFindObject(file.getRoot(), object);
        EXPECT_EQ(object.mUInt32.get(), c.bits) << c.text;
    }
    // The sign changes at the top bit: 0x7FFFFFFF is still written positive and 0x80000000 is the
    // first negative one. The angle brackets pin the whole text, so >-1< cannot match inside a
    // longer number.
    const struct {
        uint32_t bits;
        const char* text;
    } written[] = {{0xFFFFFFFFu, ">-1<"}, {0x80000000u, ">-2147483648<"}, {0x7FFFFFFFu, ">2147483647<"}};
    for (const auto& w : written) {
        CTestObject object("O", "1");
        object.mUInt32.set(w.bits);
        {
            CNVFile file(0);
            ASSERT_FALSE(file.getRoot().isNull());
            xmlBeginObject(file.getRoot(), object);
            ASSERT_TRUE(nvSaveXmlDocument("C:\\NV\\word.xml"));
        }
        EXPECT_NE(drive.read("NV/word.xml").find(w.text), std::string::npos) << w.text;
    }
}

// Each row runs as its own test with a new fixture, so files and the load mode do not carry over
// between rows.
class LoadRuleTest : public NVXmlDocTest, public ::testing::WithParamInterface<LoadRule> {};

TEST_P(LoadRuleTest, Applies)
{
    const LoadRule& rule = GetParam();
    // The namespace differs from the one the writer uses; the file still loads, and getNamespace
    // reports it as found.
    std::string body = "<?xml version='1.0'?><SystemConfig xmlns='urn:other:X:nv:V0.1'>";
    if (rule.params != nullptr) {
        body += std::string("<O ID='1' nType='obj'>") + rule.params + "</O>";
    }
    drive.write("NV/rule.xml", body + "</SystemConfig>");

    CTestObject object("O", "1");
    // The four start values differ from the defaults false, 0, 7 and 0.5, so a row can tell a kept
    // value from a reset one.
    object.mBool.set(true);
    object.mInt16.set(77);
    object.mUInt16.set(3);
    object.mFloat.set(4.0f);
    // Taken after set(77), so that the test's own set is not counted as one of the load.
    const uint32_t before = object.mInt16.getSetCount();
    // Has to be set before xmlFindObject applies the rule for a missing object.
    gNVLoadMode = rule.loadMode;
    CNVFile file("C:\\NV\\rule.xml");
    ASSERT_FALSE(file.getRoot().isNull());
    EXPECT_EQ(file.getNamespace(), "urn:other:X:nv:V0.1");
    xmlFindObject(file.getRoot(), object);
    EXPECT_EQ(object.mBool.get(), rule.enable);
    EXPECT_EQ(object.mInt16.get(), rule.offset);
    EXPECT_EQ(object.mUInt16.get(), rule.level);
    EXPECT_FLOAT_EQ(object.mFloat.get(), rule.gain);
    EXPECT_EQ(object.mInt16.getSetCount() - before, rule.setCounts);
}

INSTANTIATE_TEST_SUITE_P(NV, LoadRuleTest, ::testing::ValuesIn(kLoadRules),
                         [](const ::testing::TestParamInfo<LoadRule>& info) {
                             // gtest refuses names with characters other than letters, digits and
                             // underscores, and needs them unique. "out of the type's range"
                             // becomes out_of_the_type_s_range; two rows that differ only in
                             // punctuation would collide.
                             std::string name = info.param.what;
                             for (char& c : name) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // char values.
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

TEST_F(NVXmlDocTest, ListCounts)
{
    drive.write("NV/lists.xml",
                "<Emem><List Name='A' Count='0'/><List Name='B' Count=''/><List Name='C'/><List Name='D' "
                "Count='x9'/><List Name='E' Count='65536'/><List Name='F' ID='2' Count='3'/>"
                "<List Name='F' ID='7' Count='65535'/></Emem>");
    CNVFile file("C:\\NV\\lists.xml");
    EXPECT_EQ(file.getKind(), 2);
    // All five lists exist but have no usable count: zero, empty, absent, not a number, or one
    // above the 16-bit maximum. The start value 99 shows that the read stores the 0.
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        ListXML list{name, "", 99, "", {}};
        xmlReadList(file.getRoot(), list);
        EXPECT_FALSE(list.node.isNull()) << name;
        EXPECT_EQ(list.count, 0) << name;
    }
    // An empty ID matches on the name alone, so the first F, with ID 2 and count 3, is taken.
    ListXML any{"F", "", 0, "", {}};
    xmlReadList(file.getRoot(), any);
    EXPECT_EQ(any.count, 3);
    ListXML seven{"F", "7", 0, "", {}};
    xmlReadList(file.getRoot(), seven);
    EXPECT_EQ(seven.count, 65535);
    // A list that is not found leaves the count as it was, so callers have to test the node before
    // they use the count.
    ListXML missing{"G", "", 5, "", {}};
    xmlReadList(file.getRoot(), missing);
    EXPECT_TRUE(missing.node.isNull());
    EXPECT_EQ(missing.count, 5);

    // A missing string element clears the old text and still sets done, so done does not tell
    // whether the element was there.
    SimpleStringXML text{"Nothing", "old", false};
    xmlReadSimpleString(file.getRoot(), text);
    EXPECT_TRUE(text.done);
    EXPECT_EQ(text.text, "");
}

TEST_F(NVXmlDocTest, BadFilesGiveKindNoneAndTheLibraryText)
{
    struct Case {
        const char* contents;  // null: no file
        const char* error;     // start of the error text; null: opens
        uint16_t kind;
    };
    // Kind 19 stands for no known kind and is not by itself a failure: a well-formed file with an
    // unknown root opens with a root and no error text. Only the rows with an error leave the root
    // null.
    const Case cases[] = {
        {nullptr, "Could not load/parse file C:\\NV\\f.xml . Error= File was not found", 19},
        {"<SystemConfig><unclosed>", "Could not load/parse file C:\\NV\\f.xml . Error= ", 19},
        {"", "Could not load/parse file C:\\NV\\f.xml . Error= No document element found", 19},
        {"<!-- only a comment -->", "Could not load/parse file C:\\NV\\f.xml . Error= ", 19},
        {"<Unknown xmlns='urn:x'/>", nullptr, 19},
        {"<PanelProfile/>", nullptr, 14},
        {"<systemconfig/>", nullptr, 19},  // names are case-sensitive
    };
    for (const Case& c : cases) {
        // The row without contents needs the file to be absent, wherever it stands in the table.
        DeleteFileA("C:\\NV\\f.xml");
        if (c.contents != nullptr) drive.write("NV/f.xml", c.contents);
        // Must exist before the file is opened, since the error is printed while CNVFile is
        // constructed.
        testsupport::StdoutCapture capture;
        CNVFile file("C:\\NV\\f.xml");
        const std::string out = capture.text();
        EXPECT_EQ(file.getKind(), c.kind) << c.contents;
        if (c.error == nullptr) {
            EXPECT_FALSE(file.getRoot().isNull());
            EXPECT_EQ(file.getErrorText(), "");
        } else {
            EXPECT_TRUE(file.getRoot().isNull());
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test; the parser's own detail after it is left open.
            EXPECT_EQ(file.getErrorText().rfind(c.error, 0), 0u) << file.getErrorText();
            EXPECT_NE(out.find(c.error), std::string::npos) << out;
        }
    }
    EXPECT_EQ(nvFileKindOfName("Unknown"), 19);
    EXPECT_STREQ(nvFileKindName(19), "");
}

TEST_F(NVXmlDocTest, Latin1BytesRoundTripAsSingleBytes)
{
    std::string all;
    for (int c = 0x20; c <= 0xFF; ++c) {
        // The two markup characters would be written as references, not as single bytes. With DEL
        // also left out, 221 characters remain.
        if (c != '<' && c != '&' && c != 0x7F) all.push_back(static_cast<char>(c));
    }
    {
        CNVFile file(3);
        SimpleStringXML text{"Name", all, false};
        xmlWriteSimpleString(file.getRoot(), text);
        ParamBasicXML param("Caf\xE9", "String", "\xE9t\xE9");
        xmlWriteParamNode(file.getRoot(), param);
        ASSERT_TRUE(nvSaveXmlDocument("C:\\NV\\latin.zvs"));
    }
    const std::string bytes = drive.read("NV/latin.zvs");
    EXPECT_NE(bytes.find("name=\"Caf\xE9\" datatype=\"String\">\xE9t\xE9</param>"), std::string::npos);
    // Compares the unbroken run from 0xA0 to 0xFF, 96 bytes, as it stands in the file.
    EXPECT_NE(bytes.find(all.substr(all.find('\xA0'))), std::string::npos);  // one byte each, never UTF-8

    // A character reference up to 255 reads as its byte too; above, '?'.
    drive.write("NV/refs.xml", "<SuiteProfile><A>&#233;&#x20AC;\xFF</A></SuiteProfile>");
    {
        CNVFile file("C:\\NV\\latin.zvs");
        SimpleStringXML text{"Name", "", false};
        CNVXmlDoc::instance().readSimpleString(file.getRoot(), text);
        // The whole string has to come back, including the characters below 0xA0 that the byte
        // comparison did not cover.
        EXPECT_EQ(text.text, all);
        ParamBasicXML param("param", "Caf\xE9", "", "", {});
        xmlReadParamNode(file.getRoot(), param);
        EXPECT_EQ(param.value, "\xE9t\xE9");
    }
    // Opened after the block above has ended, so that no other document is still open.
    CNVFile file("C:\\NV\\refs.xml");
    SimpleStringXML text{"A", "", false};
    CNVXmlDoc::instance().readSimpleString(file.getRoot(), text);
    // 233 is 0xE9 and fits a byte, 0x20AC does not and becomes '?', and the raw 0xFF is taken as
    // it is although the file declares no encoding.
    EXPECT_EQ(text.text, "\xE9?\xFF");
}

TEST_F(NVXmlDocTest, SaveFailuresKeepTheOldFileAndTheDocument)
{
    drive.write("NV/keep.zve", "old contents");
    // A directory with the target's name, so that a file cannot be put in its place.
    CreateDirectoryA("C:\\NV\\dir.zve", nullptr);
    CNVFile file(0);
    SimpleStringXML text{"A", "x", false};
    xmlWriteSimpleString(file.getRoot(), text);
    // Three different failures: the directory is missing, the target is itself a directory, and
    // '|' is not allowed in a Windows file name.
    for (const char* path : {"C:\\missing\\a.zve", "C:\\NV\\dir.zve", "C:\\NV\\bad|name"}) {
        testsupport::StdoutCapture capture;
        EXPECT_FALSE(nvSaveXmlDocument(path));
        EXPECT_EQ(capture.text(), std::string("Could not save file ") + path + "\n");
        // The document stays open after a failure, which is what lets the later save succeed with
        // the same contents.
        EXPECT_TRUE(CNVXmlDoc::instance().isOpen());
    }
    // A failed save leaves no .~nv file beside its target.
    EXPECT_EQ(GetFileAttributesA("C:\\NV\\dir.zve.~nv"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(drive.read("NV/keep.zve"), "old contents");
    ASSERT_TRUE(nvSaveXmlDocument("C:\\NV\\keep.zve"));  // a retry writes one declaration
    const std::string saved = drive.read("NV/keep.zve");
    EXPECT_EQ(saved.find("<?xml"), 0u);
    // The search starts at 1 to skip the declaration at 0; the three failed attempts must not have
    // added others.
    EXPECT_EQ(saved.find("<?xml", 1), std::string::npos);

    testsupport::StdoutCapture capture;
    // The save above closed the document, so there is nothing left to write, and the call reports
    // failure.
    EXPECT_FALSE(nvSaveXmlDocument("C:\\NV\\keep.zve"));
    EXPECT_EQ(capture.text(), "Warning: root is NULL, nothing to write.\n");
}

TEST_F(NVXmlDocTest, SecondDocumentClosesTheFirstWithAWarning)
{
    drive.write("NV/a.xml", "<Macro/>");
    CNVFile first(0);
    // Starts after the first document exists, so the text holds just the two warnings: one for
    // creating over an open document, one for opening a file over it.
    testsupport::StdoutCapture capture;
    {
        CNVFile second(1);
        EXPECT_STREQ(second.getRoot().node().name(), "UserProfile");
        CNVFile third("C:\\NV\\a.xml");
        EXPECT_EQ(third.getKind(), 13);
        // A CNVFile whose document was replaced stays usable, but its root reads as null.
        EXPECT_TRUE(second.getRoot().isNull());  // its nodes are gone
        EXPECT_FALSE(third.getRoot().isNull());
    }
    EXPECT_TRUE(first.getRoot().isNull());
    EXPECT_EQ(capture.text(),
              "Warning: Former XML document still opened, closing it before to create new one.\n"
              "Warning: Former XML document still opened, closing it before to open new one.\n");
    // The document ended with the inner scope, although first is still alive.
    EXPECT_FALSE(CNVXmlDoc::instance().isOpen());
}

TEST_F(NVXmlDocTest, AnotherThreadWaitsForTheJobToEnd)
{
    std::atomic<bool> created{false};
    std::atomic<int> otherThread{0};
    // Declared outside the block because the join must come after job has ended; joining inside
    // would wait forever on a thread that waits for job.
    std::thread other;
    {
        CNVFile job(0);
        other = std::thread([&created, &otherThread] {
            // Published before the second CNVFile is constructed, since the thread cannot report
            // anything once it is blocked.
            otherThread = testsupport::currentThreadId();
            CNVFile second(1);
            created = !second.getRoot().isNull();
        });
        // Blocked in its wait while the first job lives.
        EXPECT_TRUE(testsupport::waitUntil([&] { return otherThread.load() != 0; }));
        // The ID alone shows only that the thread has started. Without this wait, created could be
        // false merely because the thread had not yet reached its CNVFile.
        EXPECT_TRUE(testsupport::waitUntilBlocked(otherThread));
        EXPECT_FALSE(created);
        // The waiting thread has not replaced the document with a UserProfile.
        EXPECT_STREQ(CNVXmlDoc::instance().getRoot().node().name(), "SystemConfig");
    }
    other.join();
    EXPECT_TRUE(created);
}

TEST_F(NVXmlDocTest, FindOperations)
{
    drive.write("NV/find.xml",
                "<CacheMgr><E a='1' b='2'/><E a='1' b='3' x=''/><F/><G ID='5'>text</G><G ID='6'><x/></G></CacheMgr>");
    CNVFile file("C:\\NV\\find.xml");
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    CNVXmlNodeRef out;
    // Both attributes must match: the first E has a='1' but b='2', so the second is returned, as
    // its x attribute then confirms.
    EXPECT_TRUE(doc.findChildByAttributes(file.getRoot(), "E", "a", "1", "b", "3", out));
    std::string value = "unchanged";
    EXPECT_TRUE(doc.readAttribute(out, "x", value));
    // An attribute that is present but empty counts as read and overwrites the old value; an
    // absent one returns false.
    EXPECT_EQ(value, "");
    EXPECT_FALSE(doc.readAttribute(out, "y", value));
    EXPECT_FALSE(doc.findChildByAttributes(file.getRoot(), "E", "a", "1", "b", "4", out));
    EXPECT_FALSE(doc.findChildByAttribute(file.getRoot(), "E", "A", "1", out));  // case-sensitive
    EXPECT_TRUE(doc.hasChild(file.getRoot(), "F"));
    EXPECT_FALSE(doc.hasChild(CNVXmlNodeRef(), "F"));
    IdTextXML id{"G", "", "5", false, {}};
    EXPECT_TRUE(doc.readIdText(file.getRoot(), id));
    EXPECT_EQ(id.text, "text");
    IdTextXML noText{"G", "", "6", false, {}};
    // This G is found by its ID but holds only an element, and without text the read fails.
    EXPECT_FALSE(doc.readIdText(file.getRoot(), noText));
    CNVXmlNodeSet set;
    EXPECT_FALSE(doc.selectNodesByPath(file.getRoot(), "a[", set));  // not an element name
    // A valid name without matches also returns false, so the result does not separate it from a
    // malformed one.
    EXPECT_FALSE(doc.selectNodesByPath(file.getRoot(), "Z", set));
    EXPECT_EQ(set.size(), 0u);
}

// The child index answers every lookup as the document's own search does:
// the first child of the name in document order with any attribute of the
// value, direct children only, texts as paramText gives them.
TEST_F(NVXmlDocTest, ChildIndexFindsWhatTheSearchFinds)
{
    drive.write("NV/index.xml",
                "<Root>text<A ID='1' name='x'>one</A><B ID='1'/><A ID='2' ID='4'>two</A><A ID='1'>late</A>"
                "<B ID='3'><A ID='9'>deep</A></B><A name='x'><y/></A><A/><C ID=''>empty</C></Root>");
    CNVFile file("C:\\NV\\index.xml");
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    const CNVXmlNodeRef root = file.getRoot();
    const CNVChildIndex byID(root, "ID");
    const CNVChildIndex byName(root, "name");
    // The pairs include a repeated ID (A 1), a second ID on one element (A 4), a nested element
    // that must not be found (A 9), an empty value (C) and a null one.
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {{"A", "1"}, {"A", "2"}, {"A", "4"}, {"B", "1"}, {"B", "3"}, {"A", "9"},
                 {"A", "3"}, {"C", ""},  {"D", "1"}, {"A", "x"}, {"A", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.value != nullptr ? c.value : "(null)"));
        for (const CNVChildIndex* index : {&byID, &byName}) {
            const char* attr = index == &byID ? "ID" : "name";
            // New for each lookup, so an earlier hit cannot pass for the result of a failed
            // search.
            CNVXmlNodeRef searched;
            doc.findChildByAttribute(root, c.name, attr, c.value, searched);
            EXPECT_EQ(index->find(c.name, c.value).node(), searched.node()) << attr;
        }
        // EXPECT_EQ on C strings compares addresses, so the index must return the document's own
        // text and not a copy. For a null value the index has to return null.
        EXPECT_EQ(byName.text(c.name, c.value), c.value != nullptr ? doc.paramText(root, c.name, c.value) : nullptr);
    }
    EXPECT_STREQ(byID.text("A", "4"), "two");
    // Two A elements have this name; the first holds the text "one", the later one only a child
    // element.
    EXPECT_EQ(byName.text("A", "x"), std::string("one"));
    std::vector<pugi::xml_node> as;
    for (pugi::xml_node a : root.node().children("A")) as.push_back(a);
    // Five direct A children in document order; the one nested in B is not among them.
    EXPECT_EQ(byID.children("A"), as);
    EXPECT_TRUE(byID.children("D").empty());
    const CNVChildIndex none(CNVXmlNodeRef(), "ID");
    EXPECT_TRUE(none.find("A", "1").isNull());
    EXPECT_TRUE(none.children("A").empty());
}

// A text read in place reads as the copied one.
TEST(NVValueTexts, BoolInPlaceAsCopied)
{
    // No expected results are listed: the test demands only that both overloads agree, on the
    // return value and on what they leave in the output.
    for (const char* text : {"true", "false", " true\t", "\nfalse \r", "", "  ", "True", "truex", "1", "t rue"}) {
        bool copied = false;
        bool inPlace = false;
        const bool copiedOk = nvxml::parseBool(std::string(text), copied);
        EXPECT_EQ(nvxml::parseBool(text, inPlace), copiedOk) << "'" << text << "'";
        EXPECT_EQ(inPlace, copied) << "'" << text << "'";
    }
    bool untouched = true;
    // The cast selects the overload that takes a pointer; a null text fails and leaves the output
    // as it was.
    EXPECT_FALSE(nvxml::parseBool(static_cast<const char*>(nullptr), untouched));
    EXPECT_TRUE(untouched);
}

TEST(NVFileTables, KindsTextsDirectoriesDigits)
{
    // The position in this table is the kind number, so the order is part of the check:
    // SystemConfig is 0 and CacheMgr 18.
    const char* names[] = {"SystemConfig", "UserProfile", "Emem", "SuiteProfile", "KeyerSrcMem", "Rmem",
                           "ExtDevEventList", "UserTransitions", "PersistentNodes", "BkgdSrcMem", "RemAuxAssign",
                           "SS_InSrcMem", "UserRemAux", "Macro", "PanelProfile", "CueMem", "SourceRules", "Edpm",
                           "CacheMgr"};
    for (uint16_t k = 0; k < 19; ++k) {
        EXPECT_STREQ(nvFileKindName(k), names[k]);
        EXPECT_EQ(nvFileKindOfName(names[k]), k);
    }
    EXPECT_STREQ(nvFileKindDefaultName(0), "SysSrc.zve");
    EXPECT_STREQ(nvFileKindDefaultName(14), "PanelPref.zvc");
    EXPECT_STREQ(nvFileKindDefaultName(2), "");
    EXPECT_STREQ(getFileOpsResultText(1000), "Valid Value");
    EXPECT_STREQ(getFileOpsResultText(1013), "");
    EXPECT_STREQ(getFileOpsResultText(1015), "");
    EXPECT_STREQ(getFileOpsResultText(1023), "Incorrect Suite mode Multi v.s. Single");
    EXPECT_STREQ(getFileOpsResultText(1024), "Not assigned");
    EXPECT_STREQ(getFileOpsResultText(999), "");
    EXPECT_STREQ(nvDirectoryName(0), "C:\\NV");
    EXPECT_STREQ(nvDirectoryName(3), "C:\\NV\\suite2");
    EXPECT_STREQ(nvDirectoryName(13), "C:\\NV\\suite2\\macros");
    EXPECT_STREQ(nvDirectoryName(18), "C:\\WRKMCRO");
    // An index past the last directory throws, whereas the text lookups above answer unknown
    // numbers with an empty string.
    EXPECT_THROW(nvDirectoryName(19), std::out_of_range);
    // Only upper-case hex letters count; 'a' gives 0 just as 'G' does, so the result alone does
    // not show an invalid digit.
    EXPECT_EQ(nvHexDigitValue('a'), 0);
    EXPECT_EQ(nvHexDigitValue('A'), 10);
    EXPECT_EQ(nvHexDigitValue('F'), 15);
    EXPECT_EQ(nvHexDigitValue('9'), 9);
    EXPECT_EQ(nvHexDigitValue('G'), 0);
}

}  // namespace
