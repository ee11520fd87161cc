-- The month's menus indexed in the grid's order (branch, then service): the month's grid reads
-- them in that order with no sort, and finds each one's branch and service in the same order.
-- The month alone still uses its first column.

DROP INDEX IX_CARDAPIO_MES;
CREATE INDEX IX_CARDAPIO_MES ON CARDAPIO (DTMESCARD, CDFILIAL, CDSERVFILI);
