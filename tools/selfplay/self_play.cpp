/*
 * Plays one complete game from a seed and records each move with its score and the way the game
 * ended. A random opening is drawn and kept only if a search finds it roughly balanced, then a
 * loop alternates between testing for an end and searching one move. The opening, the search and
 * the end tests all work on the single position member, so the order of steps matters: learned
 * data is cleared before the game, and the rules are tested before a search asks for a move.
 */
#include "tools/selfplay/self_play.h"

#include <algorithm>
#include <cstdlib>

#include "board/make_move.h"
#include "board/move_generation.h"

namespace korvane::selfplay {

namespace {

// Fewer than a quarter of the openings are refused, so this many tries never run out in
// practice; the start position itself is the answer if they do.
constexpr int OpeningTries = 1000;
// One ply more is added half the time: after 8 plies White is to move in the recorded game, after
// 9 Black.
constexpr int OpeningPliesMin = 8;

std::int16_t stored_score(int score) {
    return std::int16_t(std::clamp(score, -InfiniteScore, InfiniteScore));
}

}  // namespace

// The state advances by a fixed odd step and the output is a scrambled copy of it, so a seed of 0
// works like any other.
std::uint64_t SeedRandom::next() {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The remaining members come from their initialisers in declaration order. The tables must stay
// declared before the position and the analysis, which are constructed from them.
SelfPlayer::SelfPlayer(SelfPlaySettings chosen) : settings(chosen) {}

bool SelfPlayer::has_legal_move() {
    MoveGenContext context(position);
    return count_legal_moves(context, position) > 0;
}

bool SelfPlayer::play_random_plies(SeedRandom& random, int plies) {
    MoveGenContext context(position);
    MoveList legal;
    for (int i = 0; i < plies; ++i) {
        generate_legal_moves(context, position, legal);
        if (legal.count == 0)
            return false;
        make_move(position, legal.entries[random.below(std::uint32_t(legal.count))].move);
    }
    // The last random ply may itself mate or stalemate, which the test inside the loop would not
    // notice.
    return has_legal_move();
}

void SelfPlayer::choose_opening(SeedRandom& random) {
    for (int tries = 0; tries < OpeningTries; ++tries) {
        position.set_start_position();
        const int plies = OpeningPliesMin + int(random.below(2));
        if (!play_random_plies(random, plies))
            continue;
        // Keep the opening as a position of its own: the game starts from its FEN.
        position.fen(position.to_fen());
        // Clearing here keeps what was learned from a refused opening out of the score of this
        // one.
        analysis.clear_learned();
        int score = 0;
        search_move(score);
        if (std::abs(score) <= SelfPlaySettings::OpeningScoreLimit)
            return;
    }
    position.set_start_position();
}

// Searches the current position without moving on it. With the default budget of 5000, the soft
// limit is 5000 nodes and the hard limit 5000 * 4 = 20000. The score is from the side to move's
// view, which is why play() flips it for Black.
MoveEntry SelfPlayer::search_move(int& score) {
    analysis.set_position(position);
    SearchLimits limits;
    limits.style = SearchStyle::modern;
    limits.soft_node_limit = settings.node_budget;
    limits.node_limit = settings.node_budget * SelfPlaySettings::HardCapFactor;
    analysis.set_limits(std::move(limits));
    tables.time.reset();
    analysis.reset_node_count();
    analysis.think();
    score = analysis.search_status().root_score();
    return analysis.search_status().root_best_move();
}

// The current position counts as the first occurrence, so two equal earlier keys make three. The
// walk goes backwards and stops at a zero key or at the start of the history.
bool SelfPlayer::is_threefold() const {
    const std::vector<std::uint64_t>& history = position.key_history;
    const std::uint64_t current = history.back();
    int seen = 1;
    for (std::size_t i = history.size() - 1; i-- > 0 && history[i] != 0;)
        seen += history[i] == current;
    return seen >= 3;
}

// Bare kings, or a lone knight or bishop beside them: no mate can be forced or even helped.
bool SelfPlayer::has_mating_material() const {
    Bitboard heavy = 0;
    Bitboard minors = 0;
    for (const Side side : {white, black}) {
        heavy |= position.pieces(make_piece(side, pawn)) | position.pieces(make_piece(side, rook))
                 | position.pieces(make_piece(side, queen));
        minors |=
            position.pieces(make_piece(side, knight)) | position.pieces(make_piece(side, bishop));
    }
    // Minor pieces of both sides are counted together, so a knight each gives 2 and the game goes
    // on.
    return heavy != 0 || pop_count(minors) > 1;
}

GameRecord SelfPlayer::play(std::uint64_t seed) {
    SeedRandom random(seed);
    choose_opening(random);
    // The opening search has filled the tables too, so they are cleared again before the first
    // recorded move.
    analysis.clear_learned();

    GameRecord game;
    game.start_fen = position.to_fen();
    // The score streaks, from White's point of view: plies in a row won or level.
    int white_winning = 0;
    int black_winning = 0;
    int level = 0;
    auto finish = [&game](GameResult result, GameEnd end) {
        game.result = result;
        game.end = end;
        return game;
    };
    for (;;) {
        const Side us = position.side_to_move();
        const GameResult they_win = us == white ? GameResult::black_wins : GameResult::white_wins;
        // Mate comes before the draw rules, so a mate delivered on the hundredth halfmove still
        // wins. The test also ensures that the search below has a legal move to return.
        if (!has_legal_move())
            return position.in_check() ? finish(they_win, GameEnd::checkmate)
                                       : finish(GameResult::draw, GameEnd::stalemate);
        if (position.halfmove_clock() >= 100)
            return finish(GameResult::draw, GameEnd::fifty_moves);
        if (is_threefold())
            return finish(GameResult::draw, GameEnd::repetition);
        if (!has_mating_material())
            return finish(GameResult::draw, GameEnd::insufficient_material);
        if (int(game.plies.size()) >= SelfPlaySettings::PlyCap)
            return finish(GameResult::draw, GameEnd::ply_cap);

        int score = 0;
        const MoveEntry best = search_move(score);
        game.plies.push_back({encode_move(best.move), stored_score(score)});
        make_move(position, best.move);

        // With Black to move, a score of -1200 becomes 1200 for White. A streak of 4 plies
        // therefore needs two searches from each side to agree, and one score short of the limit
        // resets it to 0.
        const int white_score = us == white ? score : -score;
        white_winning = white_score >= SelfPlaySettings::WinScore ? white_winning + 1 : 0;
        black_winning = white_score <= -SelfPlaySettings::WinScore ? black_winning + 1 : 0;
        level = std::abs(score) <= SelfPlaySettings::DrawScore ? level + 1 : 0;
        if (white_winning >= SelfPlaySettings::WinPlies
            || black_winning >= SelfPlaySettings::WinPlies)
            return finish(white_winning > 0 ? GameResult::white_wins : GameResult::black_wins,
                          GameEnd::adjudicated_win);
        if (level >= SelfPlaySettings::DrawPlies
            && int(game.plies.size()) >= SelfPlaySettings::DrawFromPly)
            return finish(GameResult::draw, GameEnd::adjudicated_draw);
    }
}

}  // namespace korvane::selfplay
