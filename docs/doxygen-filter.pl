#!/usr/bin/perl
# Doxygen's input filter for the public headers: it reads the headers' plain
# "//" comments as the documentation they are, so that the headers keep
# their own style and the reference needs no second copy of the text.
#
#   doxygen-filter.pl <namespace> <header>
#
# What it turns into documentation (everything else stays a plain comment):
#   - the comment that opens the file: the file's description, and also the
#     description of the class that it names first ("Module: the registry
#     entry of ..." documents the file and the class Module); a class whose
#     own comment is only "See the top of this file." gets it the same way;
#   - a comment block right above a declaration (no blank line between them)
#     in a namespace, class, struct or enum, not inside a function body;
#   - a comment after a member or an enumerator on the same line.
# Blocks above access labels, includes, conditionals, closing braces and
# static_asserts stay plain, and so do the "// --- Name ---" group lines.
#
# In the documentation text the characters that Doxygen would read as
# commands, HTML or links (\ @ < > & # % $ *) are escaped, except inside
# `code spans`; a block indented under a blank comment line (an example)
# becomes a code block. Lines are never added or removed before the end of
# the file, so Doxygen's line numbers are the header's.
use strict;
use warnings;

my ($namespace, $path) = @ARGV;
die "usage: doxygen-filter.pl <namespace> <header>\n" unless defined $path;
open(my $in, '<', $path) or die "doxygen-filter.pl: cannot read $path: $!\n";
my @lines = <$in>;
close($in);
chomp @lines;

# Escapes prose: the text outside `code spans` and "quoted texts", which
# Doxygen shows as they stand. A quote counts when it closes in the same
# run of lines, as Doxygen reads it.
sub prose {
  my ($text) = @_;
  my @parts = split /(`[^`]*`|"[^"]*")/, $text;
  for my $part (@parts) {
    next if $part =~ /^(?:`.*`|".*")$/s;
    $part =~ s/([\\@<>&#%\$*])/\\$1/g;
  }
  return join('', @parts);
}

# The documentation form of the comment lines first..last (indexes into
# @lines): "///" lines, examples as code blocks. @lastKinds tells of each
# line whether it was prose, an example or blank.
my @lastKinds;
sub document {
  my ($first, $last) = @_;
  my (@indents, @texts, @kinds);
  my $inExample = 0;
  my $afterBlank = 1;
  for my $i ($first .. $last) {
    my ($indent, $text) = $lines[$i] =~ m{^(\s*)//(.*)$};
    push @indents, $indent;
    push @texts, $text;
    if ($text =~ /^\s*$/) {
      ($inExample, $afterBlank) = (0, 1);
      push @kinds, 'blank';
      next;
    }
    my $example = $text =~ /^ {3,}\S/ && $text !~ /^\s*(?:[-*] |\d+\. )/;
    $inExample = 1 if $example && $afterBlank;
    $inExample = 0 if $text !~ /^ {3,}/;
    $afterBlank = 0;
    push @kinds, $inExample ? 'example' : 'prose';
  }
  @lastKinds = @kinds;
  my @out;
  my $k = 0;
  while ($k < @texts) {
    if ($kinds[$k] eq 'blank') {
      push @out, "$indents[$k]///";
      $k++;
    } elsif ($kinds[$k] eq 'example') {
      push @out, "$indents[$k]///    $texts[$k]";  # four more spaces: a Markdown code block
      $k++;
    } else {
      my $end = $k;
      $end++ while $end + 1 < @texts && $kinds[$end + 1] eq 'prose';
      my @escaped = split /\n/, prose(join("\n", @texts[$k .. $end])), -1;
      push @out, "$indents[$_]///" . $escaped[$_ - $k] for $k .. $end;
      $k = $end + 1;
    }
  }
  return @out;
}

# The head of a class or struct definition, its name captured; the macros
# in capitals before the name (ORXBASE_API, annotations with their
# arguments) are skipped.
my $classHead = qr/^\s*(?:class|struct)\s+(?:[A-Z][A-Z0-9_]*(?:\([^)]*\))?\s+)*(\w+)/;

sub isCommentLine {
  my ($line) = @_;
  return $line =~ m{^\s*//(?![/!])} && $line !~ m{^\s*//\s*(?:NOLINT|\{\{)};
}

# Code without its strings, characters and trailing comment, for counting
# braces.
sub codeOf {
  my ($line) = @_;
  $line =~ s/"(?:[^"\\]|\\.)*"/""/g;
  $line =~ s/'(?:[^'\\]|\\.)*'/''/g;
  $line =~ s{//.*$}{};
  return $line;
}

my @out = @lines;
my $n = scalar @lines;

# The file's opening comment.
my ($topFirst, $topLast) = (-1, -1);
if ($n > 0 && isCommentLine($lines[0])) {
  $topFirst = 0;
  $topLast = 0;
  $topLast++ while $topLast + 1 < $n && isCommentLine($lines[$topLast + 1]);
} elsif ($n > 1 && $lines[0] =~ m{^//\{\{} && isCommentLine($lines[1])) {
  $topFirst = 1;
  $topLast = 1;
  $topLast++ while $topLast + 1 < $n && isCommentLine($lines[$topLast + 1]);
}
my @topText;
my $topName = '';
if ($topFirst >= 0) {
  @topText = document($topFirst, $topLast);
  # The file command goes at the end of the last line of prose (at the end
  # of a line it names no file: this one).
  my @fileText = @topText;
  my ($lastProse) = grep { $lastKinds[$_] eq 'prose' } reverse 0 .. $#lastKinds;
  $fileText[$lastProse // $#fileText] .= ' @file';
  @out[$topFirst .. $topLast] = @fileText;
  ($topName) = $lines[$topFirst] =~ m{^//\s*(\w+)(?:<\w+>)?:};
  $topName //= '';
}

# The scopes: a stack of 1 (documentable: namespace, class, struct, union,
# enum) or 0 (a function body, an initializer, anything else).
my @scopes;
my $statement = '';
my $inDefine = 0;
my @classesInOrder;
my $i = ($topLast >= 0 ? $topLast + 1 : 0);
while ($i < $n) {
  my $line = $lines[$i];
  if ($inDefine || $line =~ /^\s*#/) {
    $inDefine = $line =~ /\\$/;
    $i++;
    next;
  }
  my $documentable = !@scopes || $scopes[-1];
  if (isCommentLine($line)) {
    my $first = $i;
    my $last = $i;
    $last++ while $last + 1 < $n && isCommentLine($lines[$last + 1]) && $lines[$last + 1] !~ m{^\s*//\s*---};
    my $next = $last + 1 < $n ? $lines[$last + 1] : '';
    my $group = $lines[$first] =~ m{^\s*//\s*---};
    if ($group) {  # a line of its own; the block starts after it
      $i = $first + 1;
      next;
    }
    my $attaches = $documentable && $next =~ /\S/ &&
                   $next !~ /^\s*(?:#(?!\s*define)|\}|public:|private:|protected:|static_assert|namespace\b|using namespace\b|extern\b)/;
    if ($attaches) {
      my $own = join(' ', map { m{^\s*//\s?(.*)$}; $1 } @lines[$first .. $last]);
      if ($own =~ /^\s*See the top of this file\.\s*$/ && $next =~ $classHead) {
        # The file's opening comment documents this class instead.
        $topName = $1;
        $out[$_] = '' for $first .. $last;
      } else {
        @out[$first .. $last] = document($first, $last);
      }
    }
    $i = $last + 1;
    next;
  }
  my $code = codeOf($line);
  # A definition (not a declaration such as "class Module;").
  if ($documentable && $code =~ $classHead) {
    my $name = $1;
    push @classesInOrder, $name if $code !~ /;/ || $code =~ /\{/;
  }
  # A comment after a member or an enumerator.
  if ($documentable && $line =~ m{^(.*?[;,])(\s*)//(?![/!<])\s?(.*)$}) {
    my ($before, $space, $text) = ($1, $2, $3);
    if (codeOf($before) eq $before && $text !~ /^\s*NOLINT/ && $before !~ /^\s*[{}]/) {
      $out[$i] = "$before$space///< " . prose($text);
    }
  }
  for my $c (split //, $code) {
    if ($c eq '{') {
      # A namespace, class, struct, union or enum body, not a function's: the
      # statement starts with its keyword (a template's head aside), or names
      # one without parentheses or an initializer.
      (my $head = $statement) =~ s/^\s+//;
      my $opens = $head =~ /^(?:template\s*<.*>\s*)?(?:inline\s+)?(?:namespace|class|struct|union|enum)\b/;
      $opens ||= $statement =~ /\b(?:namespace|class|struct|union|enum)\b/ && $statement !~ /[(=]/;
      push @scopes, ($opens && (!@scopes || $scopes[-1])) ? 1 : 0;
      $statement = '';
    } elsif ($c eq '}') {
      pop @scopes;
      $statement = '';
    } elsif ($c eq ';') {
      $statement = '';
    } else {
      $statement .= $c;
    }
  }
  $statement .= ' ';
  $i++;
}

print "$_\n" for @out;

# The class that the opening comment names is described by it too: a block
# of its own after the end, where it moves no line of the header.
if ($topName ne '' && grep { $_ eq $topName } @classesInOrder) {
  # "///" lines, since a C comment would drop the "//" of an example's own
  # comments.
  print "/// \@class ${namespace}::$topName\n";
  print "$_\n" for map { my $t = $_; $t =~ s{^\s*///}{///}; $t } @topText;
}
