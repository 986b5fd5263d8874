// Parameter markers expanded over a list of the text's markers: each parameter's turn
// visits only the markers its title ends, so no turn reads the whole text.
//
// The text is kept as a list of markers, each a backtick and the characters up to the
// next one (the text before the first backtick heads the list), their characters as
// pieces of the texts they came from. A marker remembers how far its characters follow
// the tree of titles and which title ends deepest there: that parameter's first turn
// replaces it. A replacement changes what follows the markers before it, so those whose
// reading reached it are read again, after the turn, as the markers its value brings are.

#include "model/expr/paramexpansion.h"

#include <deque>

namespace {
// Never 0, which marks a free place.
quint64 edge(int node, QChar c)
{
    return ((quint64(node) << 16) | c.unicode()) + 1;
}

size_t hashed(quint64 key, size_t mask)
{
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
}
}

ParameterTitles::ParameterTitles(const QStringList& titles)
{
    m_nodes.push_back({-1, -1, -1, false, -1, 0});
    qsizetype characters = 0;
    for (const QString& title : titles)
        characters += title.size();
    size_t capacity = 16;
    while (capacity < size_t(characters) * 2)
        capacity *= 2;
    m_edgeKeys.assign(capacity, 0);
    m_edgeNodes.assign(capacity, -1);
    for (const QString& title : titles) {
        int node = 0;
        for (const QChar c : title) {
            int next = Child(node, c);
            if (next < 0) {
                next = int(m_nodes.size());
                m_nodes.push_back({node, -1, -1, false, -1, m_nodes[size_t(node)].depth + 1});
                const quint64 key = edge(node, c);
                size_t at = hashed(key, capacity - 1);
                while (m_edgeKeys[at] != 0)
                    at = (at + 1) & (capacity - 1);
                m_edgeKeys[at] = key;
                m_edgeNodes[at] = next;
            }
            node = next;
        }
        m_titleNode.push_back(node);
        m_titleSize.push_back(title.size());
        if (m_nodes[size_t(node)].terminal != node) {
            m_nodes[size_t(node)].terminal = node;
            m_nodes[size_t(node)].slot = m_slots++;
        }
        if (title.contains(u'`')) {
            m_nodes[size_t(node)].backtick = true;
            m_backticks = true;
        }
        m_longest = std::max(m_longest, title.size());
    }
    // A node comes after its parent.
    for (size_t n = 1; n < m_nodes.size(); ++n) {
        Node& node = m_nodes[n];
        const int above = m_nodes[size_t(node.parent)].terminal;
        if (node.terminal == int(n))
            node.outer = above;
        else
            node.terminal = above;
    }
}

int ParameterTitles::Child(int node, QChar c) const
{
    const quint64 key = edge(node, c);
    const size_t mask = m_edgeKeys.size() - 1;
    for (size_t at = hashed(key, mask);; at = (at + 1) & mask) {
        if (m_edgeKeys[at] == key)
            return m_edgeNodes[at];
        if (m_edgeKeys[at] == 0)
            return -1;
    }
}

class MarkerExpansion {
public:
    MarkerExpansion(const ParameterTitles& titles, qsizetype limit)
        : m_titles(titles), m_limit(limit), m_slots(size_t(titles.m_slots))
    {
    }

    QString Run(const QString& text, qsizetype from, const QStringList& values,
                const std::function<QString(qsizetype)>& place)
    {
        m_tokens.push_back({});
        split(0, text);
        settle();
        m_total = text.size();
        for (qsizetype j = from; j < m_titles.Count(); ++j) {
            const int node = m_titles.m_titleNode[size_t(j)];
            Slot& own = slot(node);
            if (own.count == 0)
                continue;  // its marker is nowhere in the text
            const QString* value = &values.at(j);
            if (place) {
                m_placed.push_back(place(j));
                value = &m_placed.back();
            }
            const qsizetype keySize = m_titles.m_titleSize[size_t(j)] + 1;
            std::vector<int> targets;
            if (m_titles.m_nodes[size_t(node)].backtick)
                targets = overlapping(node, keySize);
            else
                targets = listed(node, std::exchange(own.entries, {}));
            const qsizetype total = m_total + qsizetype(targets.size()) * (value->size() - keySize);
            if (total > m_limit)
                throw MarkersTooLarge{j};
            m_total = total;
            for (const int target : targets)
                replace(target, keySize, *value);
            settle();
        }
        QString out;
        out.reserve(m_total);
        for (int t = 0; t >= 0; t = m_tokens[size_t(t)].next) {
            if (t != 0)
                out += u'`';
            for (Chars run = firstRun(t); run.data; run = nextRun(t, run))
                out.append(run.data, run.size);
        }
        return out;
    }

private:
    struct Piece {
        const QChar* data;
        int size;
        int next;
    };
    // The head (0) or a marker: its backtick, then its characters. A text may hold
    // millions of markers at once, so this stays small: characters in one run are held
    // here, more in a ring of pieces from the last.
    struct Token {
        qint64 span : 60 = 0;   // characters after the backtick, up to the next one
        bool alive : 1 = true;
        bool stated : 1 = false;  // read, and counted in the slots
        bool dirty : 1 = false;   // to be read again after the turn
        bool taken : 1 = false;   // already among a turn's targets
        const QChar* data = nullptr;  // without a ring: the characters
        int prev = -1;
        int next = -1;
        int last = -1;          // its last piece, whose next is the first
        int end = 0;            // the node reached along the tree of titles; its depth is
                                // the characters read
    };
    static_assert(sizeof(Token) <= 32);
    // A token's characters in one run: `piece` is its place in the ring, or -1.
    struct Chars {
        const QChar* data = nullptr;  // none left
        qsizetype size = 0;
        int piece = -1;
    };
    // Per title end: the markers whose reading passes it, and those listed when it was
    // the deepest (titles without a backtick only). A listing is not withdrawn when the
    // reading changes; the marker's reading tells whether it still holds.
    struct Slot {
        qsizetype count = 0;
        std::vector<int> entries;
    };

    int walked(const Token& token) const { return m_titles.m_nodes[size_t(token.end)].depth; }

    Chars pieceRun(int p) const { return {m_pieces[size_t(p)].data, m_pieces[size_t(p)].size, p}; }

    Chars firstRun(int t) const
    {
        const Token& token = m_tokens[size_t(t)];
        if (token.last >= 0)
            return pieceRun(m_pieces[size_t(token.last)].next);
        return token.span > 0 ? Chars{token.data, token.span, -1} : Chars{};
    }

    Chars nextRun(int t, const Chars& run) const
    {
        if (run.piece < 0 || run.piece == m_tokens[size_t(t)].last)
            return {};
        return pieceRun(m_pieces[size_t(run.piece)].next);
    }

    Slot& slot(int node) { return m_slots[size_t(m_titles.m_nodes[size_t(node)].slot)]; }

    int newToken()
    {
        if (!m_freeTokens.empty()) {
            const int t = m_freeTokens.back();
            m_freeTokens.pop_back();
            m_tokens[size_t(t)] = Token{};
            return t;
        }
        m_tokens.push_back({});
        return int(m_tokens.size() - 1);
    }

    void appendPiece(int t, const QChar* data, qsizetype size)
    {
        if (size == 0)
            return;
        Token& token = m_tokens[size_t(t)];
        if (token.last < 0 && token.span == 0) {
            token.data = data;
            token.span = size;
            return;
        }
        toRing(t);
        appendToRing(t, data, size);
    }

    // The token's characters held in one run are moved to a ring of pieces.
    void toRing(int t)
    {
        Token& token = m_tokens[size_t(t)];
        if (token.last >= 0 || token.span == 0)
            return;
        const QChar* data = token.data;
        const qsizetype size = token.span;
        token.span = 0;
        appendToRing(t, data, size);
    }

    void appendToRing(int t, const QChar* data, qsizetype size)
    {
        // A piece counts its characters in an int.
        constexpr qsizetype most = qsizetype(1) << 30;
        for (; size > most; data += most, size -= most)
            appendToRing(t, data, most);
        if (size == 0)
            return;
        int p;
        if (!m_freePieces.empty()) {
            p = m_freePieces.back();
            m_freePieces.pop_back();
            m_pieces[size_t(p)] = {data, int(size), -1};
        } else {
            m_pieces.push_back({data, int(size), -1});
            p = int(m_pieces.size() - 1);
        }
        Token& token = m_tokens[size_t(t)];
        if (token.last >= 0) {
            m_pieces[size_t(p)].next = m_pieces[size_t(token.last)].next;
            m_pieces[size_t(token.last)].next = p;
        } else {
            m_pieces[size_t(p)].next = p;
        }
        token.last = p;
        token.span += size;
    }

    // `text` goes after token `t`: up to its first backtick into t, then a new marker
    // at each backtick, each to be read. Returns the last token.
    int split(int t, const QString& text)
    {
        const int after = m_tokens[size_t(t)].next;
        qsizetype start = 0;
        for (;;) {
            const qsizetype backtick = text.indexOf(u'`', start);
            appendPiece(t, text.constData() + start, (backtick < 0 ? text.size() : backtick) - start);
            if (backtick < 0)
                break;
            const int marker = newToken();
            m_tokens[size_t(t)].next = marker;
            m_tokens[size_t(marker)].prev = t;
            markDirty(marker);
            t = marker;
            start = backtick + 1;
        }
        m_tokens[size_t(t)].next = after;
        if (after >= 0)
            m_tokens[size_t(after)].prev = t;
        return t;
    }

    void walk(int t)
    {
        int node = 0;
        int token = t;
        Chars run = firstRun(t);
        qsizetype offset = 0;
        for (;;) {
            while (run.data && offset >= run.size) {
                run = nextRun(token, run);
                offset = 0;
            }
            QChar c;
            if (run.data) {
                c = run.data[offset++];
            } else {
                const int next = m_tokens[size_t(token)].next;
                if (next < 0)
                    break;
                c = u'`';
                token = next;
                run = firstRun(next);
                offset = 0;
            }
            const int child = m_titles.Child(node, c);
            if (child < 0)
                break;
            node = child;
        }
        m_tokens[size_t(t)].end = node;
    }

    void addState(int t)
    {
        Token& token = m_tokens[size_t(t)];
        token.stated = true;
        const int deepest = m_titles.m_nodes[size_t(token.end)].terminal;
        for (int n = deepest; n >= 0; n = m_titles.m_nodes[size_t(n)].outer)
            ++slot(n).count;
        if (deepest >= 0 && !m_titles.m_nodes[size_t(deepest)].backtick)
            slot(deepest).entries.push_back(t);
    }

    // `end`: the node its state was counted at.
    void dropState(int t, int end)
    {
        Token& token = m_tokens[size_t(t)];
        if (!token.stated)
            return;
        token.stated = false;
        for (int n = m_titles.m_nodes[size_t(end)].terminal; n >= 0; n = m_titles.m_nodes[size_t(n)].outer)
            --slot(n).count;
    }

    void markDirty(int t)
    {
        if (m_tokens[size_t(t)].dirty)
            return;
        m_tokens[size_t(t)].dirty = true;
        m_dirty.push_back(t);
    }

    // The markers before `s` whose reading reached its backtick.
    void markReaders(int s)
    {
        qsizetype distance = 0;
        for (int q = m_tokens[size_t(s)].prev; q > 0; q = m_tokens[size_t(q)].prev) {
            const Token& token = m_tokens[size_t(q)];
            distance += 1 + token.span;
            if (token.stated && distance <= walked(token) + 1)
                markDirty(q);
            // Only a title with a backtick reads on past the next marker.
            if (!m_titles.m_backticks || distance > m_titles.m_longest + 1)
                break;
        }
    }

    bool passes(int end, int node) const
    {
        for (int n = m_titles.m_nodes[size_t(end)].terminal; n >= 0; n = m_titles.m_nodes[size_t(n)].outer)
            if (n == node)
                return true;
        return false;
    }

    // A key with a backtick may begin inside another place of it: the places are taken
    // from left to right, each after the end of the one before, and replaced where its
    // title is the deepest.
    std::vector<int> overlapping(int node, qsizetype keySize) const
    {
        std::vector<int> targets;
        qsizetype at = m_tokens[0].span;
        qsizetype scanFrom = 0;
        for (int t = m_tokens[0].next; t >= 0; t = m_tokens[size_t(t)].next) {
            const Token& token = m_tokens[size_t(t)];
            if (at >= scanFrom && passes(token.end, node)) {
                scanFrom = at + keySize;
                if (m_titles.m_nodes[size_t(token.end)].terminal == node)
                    targets.push_back(t);
            }
            at += 1 + token.span;
        }
        return targets;
    }

    // The markers listed under title end `node` that are still read to it as the deepest,
    // each once, in the order they were last listed: a marker read again or freed and
    // made anew may be listed more than once, and its last listing is the one that holds.
    // They take the list's place.
    std::vector<int> listed(int node, std::vector<int> entries)
    {
        size_t kept = entries.size();
        for (size_t i = entries.size(); i-- > 0;) {
            Token& token = m_tokens[size_t(entries[i])];
            if (token.alive && token.stated && !token.taken && m_titles.m_nodes[size_t(token.end)].terminal == node) {
                token.taken = true;
                entries[--kept] = entries[i];
            }
        }
        entries.erase(entries.begin(), entries.begin() + qsizetype(kept));
        for (const int t : entries)
            m_tokens[size_t(t)].taken = false;
        return entries;
    }

    void replace(int s, qsizetype keySize, const QString& value)
    {
        markReaders(s);
        const int before = m_tokens[size_t(s)].prev;
        // The key: the backtick and the characters after it, across the backticks of the
        // markers it swallows.
        qsizetype left = keySize - 1;
        int token = s;
        for (;;) {
            dropState(token, m_tokens[size_t(token)].end);
            m_tokens[size_t(token)].alive = false;
            Token& current = m_tokens[size_t(token)];
            if (current.last < 0) {
                const qsizetype taken = std::min<qsizetype>(left, current.span);
                left -= taken;
                current.span -= taken;
                current.data += taken;
            }
            while (left > 0 && current.last >= 0) {
                const int head = m_pieces[size_t(current.last)].next;
                Piece& piece = m_pieces[size_t(head)];
                const int taken = int(std::min<qsizetype>(left, piece.size));
                left -= taken;
                current.span -= taken;
                piece.data += taken;
                piece.size -= taken;
                if (piece.size == 0) {
                    if (head == current.last)
                        current.last = -1;
                    else
                        m_pieces[size_t(current.last)].next = piece.next;
                    m_freePieces.push_back(head);
                }
            }
            if (left == 0)
                break;
            --left;  // the next marker's backtick
            m_freeTokens.push_back(token);
            token = current.next;
        }
        // What is left of the last one follows the value.
        Token& rest = m_tokens[size_t(token)];
        const int restLast = rest.last;
        const QChar* const restData = rest.data;
        const qsizetype restSize = rest.span;
        const int after = rest.next;
        m_freeTokens.push_back(token);
        m_tokens[size_t(before)].next = after;
        if (after >= 0)
            m_tokens[size_t(after)].prev = before;
        const int last = split(before, value);
        if (restLast < 0) {
            appendPiece(last, restData, restSize);
        } else {
            toRing(last);
            Token& tail = m_tokens[size_t(last)];
            if (tail.last >= 0) {
                // The two rings made one.
                const int tailFirst = m_pieces[size_t(tail.last)].next;
                m_pieces[size_t(tail.last)].next = m_pieces[size_t(restLast)].next;
                m_pieces[size_t(restLast)].next = tailFirst;
            }
            tail.last = restLast;
            tail.span += restSize;
        }
    }

    void settle()
    {
        for (const int t : m_dirty) {
            if (!m_tokens[size_t(t)].dirty)
                continue;
            m_tokens[size_t(t)].dirty = false;
            if (!m_tokens[size_t(t)].alive)
                continue;
            const int before = m_tokens[size_t(t)].end;
            const bool stated = m_tokens[size_t(t)].stated;
            walk(t);
            if (frozen(t)) {
                dropState(t, before);
                merge(t);
            } else if (!stated || m_tokens[size_t(t)].end != before) {
                dropState(t, before);
                addState(t);
            }
            // Otherwise it reads as before, and what it was counted for stands.
        }
        m_dirty.clear();
    }

    // No title begins at the marker, and none will: its reading stopped inside its own
    // characters, or at the text's end, which no replacement changes.
    bool frozen(int t) const
    {
        const Token& token = m_tokens[size_t(t)];
        return m_titles.m_nodes[size_t(token.end)].terminal < 0 && (walked(token) < token.span || token.next < 0);
    }

    // A frozen marker becomes plain text of the token before it, copied once into one
    // run of characters: what stays of a text is then held in few pieces.
    void merge(int t)
    {
        static const QChar backtick = u'`';
        Token& token = m_tokens[size_t(t)];
        const int before = token.prev;
        appendCopy(before, &backtick, 1);
        const int last = token.last;
        if (last < 0)
            appendCopy(before, token.data, token.span);
        for (int p = last < 0 ? -1 : m_pieces[size_t(last)].next; p >= 0;) {
            const Piece piece = m_pieces[size_t(p)];
            appendCopy(before, piece.data, piece.size);
            m_freePieces.push_back(p);
            p = p == last ? -1 : piece.next;
        }
        m_tokens[size_t(before)].next = token.next;
        if (token.next >= 0)
            m_tokens[size_t(token.next)].prev = before;
        token.alive = false;
        m_freeTokens.push_back(t);
    }

    void appendCopy(int t, const QChar* data, qsizetype size)
    {
        if (size == 0)
            return;
        if (m_copies.empty() || m_copies.back().capacity() - m_copies.back().size() < size) {
            m_copies.emplace_back();
            m_copies.back().reserve(std::max<qsizetype>(size, qsizetype(1) << 16));
        }
        QString& copies = m_copies.back();
        const QChar* at = copies.constData() + copies.size();
        copies.append(data, size);  // within its capacity: it stays where it is
        Token& token = m_tokens[size_t(t)];
        if (token.last >= 0) {
            Piece& last = m_pieces[size_t(token.last)];
            if (last.data + last.size == at && last.size + size <= (qsizetype(1) << 30)) {
                last.size += int(size);
                token.span += size;
                return;
            }
        } else if (token.span > 0 && token.data + token.span == at) {
            token.span += size;
            return;
        }
        appendPiece(t, at, size);
    }

    const ParameterTitles& m_titles;
    const qsizetype m_limit;
    qsizetype m_total = 0;
    // Deques: a text of millions of markers grows them without moving what they hold.
    std::deque<Token> m_tokens;
    std::deque<Piece> m_pieces;
    std::vector<int> m_freeTokens;
    std::vector<int> m_freePieces;
    std::vector<int> m_dirty;
    std::vector<Slot> m_slots;
    std::deque<QString> m_placed;
    std::deque<QString> m_copies;  // the frozen markers' characters
};

QString ExpandMarkers(const QString& text, const ParameterTitles& titles, qsizetype from, const QStringList& values,
                      qsizetype limit, const std::function<QString(qsizetype)>& place)
{
    return MarkerExpansion(titles, limit).Run(text, from, values, place);
}
