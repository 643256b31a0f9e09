#pragma once
// A program's core whose wiring of a new board fails after the board and its companion exist: its
// connectDevice throws `reason`, after the program's own wiring when `wireFirst`. lastBoard
// follows the board object so a test can see it go with its companion.

#include <QPointer>

#include <stdexcept>
#include <string>

template <class Core, class Companion, class Board>
class FailingCore : public Core
{
public:
    FailingCore(const char *reason, bool wireFirst) : m_reason(reason), m_wireFirst(wireFirst) {}

    QPointer<Board> lastBoard;

protected:
    void connectDevice(Companion *companion, Board *board) override
    {
        if (m_wireFirst)
            Core::connectDevice(companion, board);
        lastBoard = board;
        throw std::runtime_error(m_reason);
    }

private:
    std::string m_reason;
    bool m_wireFirst;
};
