// Writes the demo phone books: OUTDIR/demo.xpb (current format, about 60
// entries from many countries and three groups) and OUTDIR/old-demo.pb (old
// format, ANSI text, for trying the conversion). Built from the same storage
// core as the engine library, so the files are what the library writes.
//
// Usage: make_demo_books OUTDIR
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BookStore.h"
#include "PosixFileIo.h"

namespace {

// Turns two fixed tables of people into phone book files through pbcore's BookStore. Control runs
// from main through WriteBook once per file: WriteBook creates an empty book, adds a record for
// each person, then adds the groups and their members. The link between these steps is position: a
// group names people by row in the table, and WriteBook maps each row to the id the store returned
// when that person was added. People therefore have to be added in table order and before any
// group. The first failure stops all further changes to that book and ends up in the exit code.
struct Person {
    const char16_t* name;
    const char16_t* fax;
    const char16_t* organisation;
    const char16_t* phone;
    const char16_t* email;
    const char16_t* mailbox;
};

// Row order matters here, because the group plans in main refer to people by zero-based position:
// row 4 is François Lefèvre and row 19 is David Cohen. A row inserted in the middle shifts every
// later one and silently changes who is in which group, so add new people at the end. An empty
// string marks a detail the person lacks, such as the phone of the last row. Many of these names,
// the Greek, Cyrillic and Japanese ones among them, do not exist in Windows-1252, so this table
// needs the wide format.
const Person kPeople[] = {
    {u"Anna Lindqvist", u"+46 8 555 012 34", u"Nordvik Shipping AB", u"+46 8 555 012 30", u"anna.lindqvist@nordvik.se",
     u"012"},
    {u"Björn Müller", u"+49 30 5557 1200", u"Müller & Söhne GmbH", u"+49 30 5557 1201", u"b.mueller@mueller-soehne.de",
     u""},
    {u"Søren Ørsted", u"+45 33 55 12 34", u"Ørsted Arkitekter A/S", u"+45 33 55 12 30", u"soren@orsted-ark.dk", u"007"},
    {u"José García López", u"+34 91 555 23 45", u"Construcciones García S.L.", u"+34 91 555 23 40",
     u"jgarcia@construcciones-garcia.es", u""},
    {u"François Lefèvre", u"+33 1 55 50 12 34", u"Cabinet Lefèvre", u"+33 1 55 50 12 30",
     u"f.lefevre@cabinet-lefevre.fr", u"101"},
    {u"Zoë van der Berg", u"+31 20 555 6789", u"Van der Berg Logistiek B.V.", u"+31 20 555 6780",
     u"zoe@vdberg-logistiek.nl", u""},
    {u"Łukasz Wiśniewski", u"+48 22 555 43 21", u"Wiśniewski Transport", u"+48 22 555 43 20", u"lukasz@wisniewski.pl",
     u""},
    {u"Jiří Dvořák", u"+420 2 5555 1234", u"Dvořák a syn s.r.o.", u"+420 2 5555 1230", u"jiri.dvorak@dvorak.cz",
     u"042"},
    {u"Ελένη Παπαδοπούλου", u"+30 210 555 1234", u"Παπαδόπουλος Α.Ε.", u"+30 210 555 1230", u"eleni@papadopoulos.gr",
     u""},
    {u"Дмитрий Иванов", u"+7 495 555 12 34", u"ООО «Иванов и партнёры»", u"+7 495 555 12 30", u"d.ivanov@ivanov.ru",
     u""},
    {u"Олена Шевченко", u"+380 44 555 1234", u"Шевченко Консалтинг", u"+380 44 555 1230", u"olena@shevchenko.ua", u""},
    {u"山田太郎", u"+81 3 5555 1234", u"山田商事株式会社", u"+81 3 5555 1230", u"taro.yamada@yamada-shoji.jp", u"201"},
    {u"佐藤花子", u"+81 6 5555 6789", u"佐藤法律事務所", u"+81 6 5555 6780", u"hanako@sato-law.jp", u""},
    {u"王伟", u"+86 10 5555 1234", u"北京华信贸易有限公司", u"+86 10 5555 1230", u"wang.wei@huaxin.cn", u""},
    {u"김민준", u"+82 2 555 1234", u"한빛전자", u"+82 2 555 1230", u"minjun.kim@hanbit.kr", u""},
    {u"Nguyễn Văn An", u"+84 28 5555 1234", u"Công ty Nguyễn Phát", u"+84 28 5555 1230", u"an.nguyen@nguyenphat.vn",
     u""},
    {u"Mehmet Yılmaz", u"+90 212 555 12 34", u"Yılmaz Tekstil A.Ş.", u"+90 212 555 12 30",
     u"mehmet@yilmaztekstil.com.tr", u""},
    {u"Ayşe Demir", u"+90 312 555 67 89", u"Demir Hukuk Bürosu", u"+90 312 555 67 80", u"ayse.demir@demirhukuk.com.tr",
     u""},
    {u"محمد العلي", u"+971 4 555 1234", u"شركة العلي للتجارة", u"+971 4 555 1230", u"m.alali@alali-trading.ae", u""},
    {u"David Cohen", u"+972 3 555 1234", u"Cohen & Levi Law Offices", u"+972 3 555 1230", u"david@cohenlevi.co.il",
     u""},
    {u"Priya Sharma", u"+91 22 5555 1234", u"Sharma Textiles Pvt Ltd", u"+91 22 5555 1230", u"priya@sharmatextiles.in",
     u"300"},
    {u"Rahul Mehta", u"+91 80 5555 6789", u"Mehta Software Services", u"+91 80 5555 6780", u"rahul.mehta@mehtasoft.in",
     u""},
    {u"Ana Souza", u"+55 11 5555 1234", u"Souza Importadora Ltda.", u"+55 11 5555 1230",
     u"ana.souza@souzaimport.com.br", u""},
    {u"João Pereira", u"+351 21 555 1234", u"Pereira & Filhos Lda.", u"+351 21 555 1230", u"joao@pereira-filhos.pt",
     u""},
    {u"Giulia Rossi", u"+39 02 5555 1234", u"Studio Rossi", u"+39 02 5555 1230", u"giulia.rossi@studiorossi.it", u""},
    {u"Marco Bianchi", u"+39 06 5555 6789", u"Bianchi Costruzioni S.p.A.", u"+39 06 5555 6780",
     u"m.bianchi@bianchicostruzioni.it", u"015"},
    {u"Sean O'Brien", u"+353 1 555 1234", u"O'Brien Accountants", u"+353 1 555 1230", u"sean@obrien-accountants.ie",
     u""},
    {u"Siobhán Murphy", u"+353 21 555 6789", u"Murphy Veterinary Clinic", u"+353 21 555 6780", u"siobhan@murphyvets.ie",
     u""},
    {u"Emma Thompson", u"+44 20 7946 0123", u"Thompson & Clarke LLP", u"+44 20 7946 0120",
     u"emma.thompson@thompsonclarke.co.uk", u""},
    {u"James Wilson", u"+44 161 496 0456", u"Wilson Engineering Ltd", u"+44 161 496 0450", u"j.wilson@wilsoneng.co.uk",
     u""},
    {u"Olivia Brown", u"+1 212 555 0143", u"Brown Capital Partners", u"+1 212 555 0140", u"olivia@browncapital.com",
     u"220"},
    {u"Michael Johnson", u"+1 312 555 0178", u"Johnson Medical Group", u"+1 312 555 0170",
     u"mjohnson@johnsonmedical.com", u""},
    {u"Sarah Miller", u"+1 415 555 0199", u"Miller Design Studio", u"+1 415 555 0190", u"sarah@millerdesign.com", u""},
    {u"Chloé Tremblay", u"+1 514 555 0112", u"Tremblay Assurances Inc.", u"+1 514 555 0110",
     u"chloe@tremblay-assurances.ca", u""},
    {u"Liam Nguyen", u"+1 604 555 0167", u"Pacific Seafood Exports", u"+1 604 555 0160", u"liam@pacificseafood.ca",
     u""},
    {u"Isabella Martínez", u"+52 55 5555 1234", u"Martínez y Asociados", u"+52 55 5555 1230",
     u"isabella@martinezasociados.mx", u""},
    {u"Mateo Fernández", u"+54 11 5555 6789", u"Fernández Agro S.A.", u"+54 11 5555 6780",
     u"mateo@fernandezagro.com.ar", u""},
    {u"Valentina Rojas", u"+56 2 2555 1234", u"Rojas Minería", u"+56 2 2555 1230", u"vrojas@rojasmineria.cl", u""},
    {u"Kwame Mensah", u"+233 30 255 1234", u"Mensah Cocoa Traders", u"+233 30 255 1230", u"kwame@mensahcocoa.com.gh",
     u""},
    {u"Amara Okafor", u"+234 1 555 1234", u"Okafor Pharmaceuticals", u"+234 1 555 1230", u"amara@okaforpharma.ng", u""},
    {u"Thabo Nkosi", u"+27 11 555 1234", u"Nkosi Mining Supplies", u"+27 11 555 1230", u"thabo@nkosimining.co.za", u""},
    {u"Fatima Zahra Benali", u"+212 522 55 12 34", u"Benali Import-Export", u"+212 522 55 12 30",
     u"fz.benali@benali.ma", u""},
    {u"Mikko Virtanen", u"+358 9 555 1234", u"Virtanen Oy", u"+358 9 555 1230", u"mikko.virtanen@virtanen.fi", u""},
    {u"Ingrid Hansen", u"+47 22 55 12 34", u"Hansen Fiskeri AS", u"+47 22 55 12 30", u"ingrid@hansenfiskeri.no",
     u"033"},
    {u"Guðrún Jónsdóttir", u"+354 555 1234", u"Jónsdóttir Hönnun ehf.", u"+354 555 1230", u"gudrun@jonsdottir.is", u""},
    {u"Katarzyna Nowak", u"+48 12 555 67 89", u"Nowak Biuro Rachunkowe", u"+48 12 555 67 80", u"k.nowak@nowakbiuro.pl",
     u""},
    {u"Péter Nagy", u"+36 1 555 1234", u"Nagy és Társa Kft.", u"+36 1 555 1230", u"peter.nagy@nagyestarsa.hu", u""},
    {u"Ștefan Popescu", u"+40 21 555 1234", u"Popescu Construct SRL", u"+40 21 555 1230", u"stefan@popescuconstruct.ro",
     u""},
    {u"Ivana Horvat", u"+385 1 555 1234", u"Horvat d.o.o.", u"+385 1 555 1230", u"ivana@horvat.hr", u""},
    {u"Matthias Gruber", u"+43 1 555 1234", u"Gruber Holzbau GmbH", u"+43 1 555 1230", u"m.gruber@gruber-holzbau.at",
     u"050"},
    {u"Lukas Meier", u"+41 44 555 12 34", u"Meier Treuhand AG", u"+41 44 555 12 30", u"lukas.meier@meier-treuhand.ch",
     u""},
    {u"Élise Dubois", u"+32 2 555 12 34", u"Dubois & Fils SPRL", u"+32 2 555 12 30", u"elise@dubois-fils.be", u""},
    {u"Jean-Luc Schmit", u"+352 55 12 34", u"Schmit Finance S.A.", u"+352 55 12 30", u"jl.schmit@schmitfinance.lu",
     u""},
    {u"Charlotte Taylor", u"+61 2 5550 1234", u"Taylor Wines Pty Ltd", u"+61 2 5550 1230",
     u"charlotte@taylorwines.com.au", u""},
    {u"Aroha Ngata", u"+64 9 555 1234", u"Ngata Tourism Ltd", u"+64 9 555 1230", u"aroha@ngatatourism.co.nz", u""},
    {u"Siti Rahmawati", u"+62 21 5555 1234", u"PT Rahmawati Sejahtera", u"+62 21 5555 1230", u"siti@rahmawati.co.id",
     u""},
    {u"Nurul Aisyah", u"+60 3 5555 1234", u"Aisyah Trading Sdn Bhd", u"+60 3 5555 1230", u"nurul@aisyahtrading.my",
     u""},
    {u"Somchai Wongsakul", u"+66 2 555 1234", u"Wongsakul Co., Ltd.", u"+66 2 555 1230", u"somchai@wongsakul.co.th",
     u""},
    {u"Maria Santos", u"+63 2 8555 1234", u"Santos Shipping Corp.", u"+63 2 8555 1230", u"maria@santosshipping.ph",
     u""},
    {u"Reception Desk", u"+49 30 5557 1299", u"Müller & Söhne GmbH", u"", u"empfang@mueller-soehne.de", u""},
};

// Entries of the old-format book: text that the Western code page holds.
const Person kOldPeople[] = {
    {u"Anna Lindqvist", u"+46 8 555 012 34", u"Nordvik Shipping AB", u"+46 8 555 012 30", u"anna.lindqvist@nordvik.se",
     u"012"},
    {u"Björn Müller", u"+49 30 5557 1200", u"Müller & Söhne GmbH", u"+49 30 5557 1201", u"b.mueller@mueller-soehne.de",
     u""},
    {u"Søren Ørsted", u"+45 33 55 12 34", u"Ørsted Arkitekter A/S", u"+45 33 55 12 30", u"soren@orsted-ark.dk", u"007"},
    {u"José García López", u"+34 91 555 23 45", u"Construcciones García S.L.", u"+34 91 555 23 40",
     u"jgarcia@construcciones-garcia.es", u""},
    {u"François Lefèvre", u"+33 1 55 50 12 34", u"Cabinet Lefèvre", u"+33 1 55 50 12 30",
     u"f.lefevre@cabinet-lefevre.fr", u"101"},
    {u"Zoë van der Berg", u"+31 20 555 6789", u"Van der Berg Logistiek B.V.", u"+31 20 555 6780",
     u"zoe@vdberg-logistiek.nl", u""},
    {u"Emma Thompson", u"+44 20 7946 0123", u"Thompson & Clarke LLP", u"+44 20 7946 0120",
     u"emma.thompson@thompsonclarke.co.uk", u""},
    {u"Olivia Brown", u"+1 212 555 0143", u"Brown Capital Partners", u"+1 212 555 0140", u"olivia@browncapital.com",
     u"220"},
    {u"Giulia Rossi", u"+39 02 5555 1234", u"Studio Rossi", u"+39 02 5555 1230", u"giulia.rossi@studiorossi.it", u""},
    {u"Ingrid Hansen", u"+47 22 55 12 34", u"Hansen Fiskeri AS", u"+47 22 55 12 30", u"ingrid@hansenfiskeri.no",
     u"033"},
    {u"Guðrún Jónsdóttir", u"+354 555 1234", u"Jónsdóttir Hönnun ehf.", u"+354 555 1230", u"gudrun@jonsdottir.is", u""},
    {u"Matthias Gruber", u"+43 1 555 1234", u"Gruber Holzbau GmbH", u"+43 1 555 1230", u"m.gruber@gruber-holzbau.at",
     u"050"},
};

// A group as planned before the book exists. It holds table positions rather than record ids,
// since ids are known only once the store has added the people.
struct GroupPlan {
    const char16_t* name;
    std::vector<int> members;  // indices into the people table
};

// Builds the record for one person but gives it no id; the store reports that through the last
// argument of Add.
pbcore::Record EntryOf(const Person& p) {
    pbcore::Record r;
    r.kind = pbcore::kKindEntry;
    // The texts go in the record's field order, which differs from the order in Person: the
    // mailbox comes before phone and email, and the fourth text stays empty. For Anna Lindqvist,
    // "012" is the last member of the row but the fifth text here, and her phone number moves from
    // fourth to sixth. All of them have the same type, so the compiler would not notice two
    // swapped fields.
    r.SetTexts({p.name, p.fax, p.organisation, u"", p.mailbox, p.phone, p.email});
    return r;
}

// Writes one complete book and returns true only if every store call succeeded. Positions in
// groups must be below count, as they index the ids collected from people.
bool WriteBook(const std::string& path, pbcore::Format format, const Person* people, size_t count,
               const std::vector<GroupPlan>& groups) {
    // O_TRUNC empties a file left by an earlier run, so running the tool again starts from nothing
    // instead of adding to the old book. O_CREAT makes the file but not its directory, which has
    // to exist already.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        return false;
    }
    pbcore::PosixFileIo io(fd);
    // The codec converts between UTF-16 and Windows-1252, which limits what a narrow book can
    // hold. The false goes with a descriptor opened for writing; the fuzz target passes true where
    // it opens the file with O_RDONLY. The store works through io, so io is declared first and
    // outlives it.
    pbcore::BookStore store(io, pbcore::Windows1252Codec(), false);
    // Create fills this in, and every later change gets its address, so each call continues from
    // the state the previous one left.
    pbcore::BookPtr book;
    bool ok = store.Create(format, &book) == pbcore::Status::Ok;
    std::vector<uint16_t> ids;
    // Testing ok in the condition ends the loop at the first failed Add.
    for (size_t i = 0; ok && i < count; ++i) {
        uint16_t id = 0;
        ok = store.Add(&book, EntryOf(people[i]), &id) == pbcore::Status::Ok;
        // Runs once per person in table order, so ids[i] belongs to people[i]. After a failed Add
        // it stores an id of no use, but ok is then false and the group loop never reads it.
        ids.push_back(id);
    }
    // Each group is added before its members because AddMember needs the group's id. After a
    // failure the loop still runs to its end, but the leading ok in both conditions skips every
    // store call.
    for (const GroupPlan& g : groups) {
        pbcore::Record r;
        r.kind = pbcore::kKindGroup;
        r.SetText(pbcore::kName, g.name);
        uint16_t gid = 0;
        ok = ok && store.Add(&book, r, &gid) == pbcore::Status::Ok;
        // Translates a table position into a record id: member 4 of "Legal Department" becomes
        // ids[4], the id given to François Lefèvre. A position outside the table makes at() throw
        // std::out_of_range instead of reading past the vector.
        for (int m : g.members) ok = ok && store.AddMember(&book, gid, ids.at(size_t(m))) == pbcore::Status::Ok;
    }
    // Comes after the last store call, since io works on this descriptor until then.
    close(fd);
    // The individual status has been reduced to ok by now, so the message can name only the path.
    // A failed open has already returned with its own message from perror.
    if (!ok) std::fprintf(stderr, "%s: could not write the book\n", path.c_str());
    return ok;
}

}  // namespace

// Exits with 0 when both books were written, 1 when one failed and 2 for a wrong number of
// arguments.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    // Positions in kPeople, whose 60 rows allow 0 to 59. A person may belong to several groups:
    // row 4 is in both "Europe Sales" and "Legal Department".
    std::vector<GroupPlan> groups = {
        {u"Europe Sales", {0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 42, 43, 46, 49}},
        {u"Asia Pacific", {11, 12, 13, 14, 15, 20, 21, 53, 54, 55, 56, 57, 58}},
        {u"Legal Department", {4, 17, 19, 28, 35}},
    };
    // These count rows of kOldPeople, 0 to 11, and must not be mixed up with the plans above. The
    // two tables agree only in their first six rows: position 6 is Emma Thompson here but Łukasz
    // Wiśniewski in kPeople.
    std::vector<GroupPlan> oldGroups = {
        {u"Customers", {0, 1, 3, 6, 7}},
        {u"Suppliers", {2, 4, 5, 11}},
    };
    // The sizeof division yields the row count, 60 here and 12 for the old book, so adding a row
    // needs no change at this point. It works because both names are arrays; on a pointer it would
    // give a wrong count. Since && stops at the first false, the old-format book is not attempted
    // when the first one fails.
    bool ok = WriteBook(dir + "/demo.xpb", pbcore::Format::Wide, kPeople, sizeof kPeople / sizeof kPeople[0], groups) &&
              WriteBook(dir + "/old-demo.pb", pbcore::Format::Narrow, kOldPeople,
                        sizeof kOldPeople / sizeof kOldPeople[0], oldGroups);
    return ok ? 0 : 1;
}
