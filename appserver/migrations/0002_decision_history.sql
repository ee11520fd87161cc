-- Every approval and withdrawal the server stores, written in the same transaction as the
-- decision. The server only ever adds rows to it.

CREATE TABLE HISTAPROCARDMATR (
    CDFILIAL VARCHAR(4) NOT NULL,
    CDSERVFILI VARCHAR(5) NOT NULL,
    DTMESCARD VARCHAR(10) NOT NULL,
    IDACAO CHAR(1) NOT NULL,  -- "A" approved, "C" approval withdrawn
    CDOPERADOR VARCHAR(12) NOT NULL,  -- the session's operator
    DTACAO VARCHAR(23) NOT NULL,  -- the server's clock, to the millisecond
    DSOBSAPROCARDMATR VARCHAR(80));  -- the row observation as stored with the decision

CREATE INDEX IX_HISTAPROCARDMATR_CARDAPIO ON HISTAPROCARDMATR (CDFILIAL, CDSERVFILI, DTMESCARD);
